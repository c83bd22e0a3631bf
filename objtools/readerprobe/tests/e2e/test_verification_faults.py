"""The V codes on symbols, files, functions and sections where a check
line or the reader could lead them astray: addresses beyond 32 and 63 bits,
lines cut short at every column, and checks with nothing open or selected.
Every line ends as a passed or failed check, never as a crash or a hang."""
import pytest

from verification import assert_written

# Addresses above the largest 32-bit int are taken whole (not as a
# sign-widened 32-bit number), hexadecimal ones up to 64 bits; a range
# above 0x7fffffff still sets the low end of V 57.
WIDE_ADDRESSES = [
    ("V 54 decimal", ["V 54 \"high_var\" 2147483648", "V 54 \"zz_high\" 18446744071562072064"],
     ["Match: symbol high_var found at address 80000000 (0x80000000)",
      "Match: symbol zz_high found at address ffffffff80001000 (0xffffffff80001000)"]),
    # A decimal address is a 32-bit number widened with its sign.
    ("V 54 negative decimal", ["V 54 \"zz_high\" -2147479552", "V 54 \"tmpbuf\" -1"],
     ["Match: symbol zz_high found at address ffffffff80001000 (0xffffffff80001000)",
      "Error: symbol tmpbuf should have been at address 0xffffffffffffffff, but was found at 0x9110.", "@"]),
    ("V 54 hexadecimal", ["V 54 \"zz_high\" 0xffffffff80001000", "V 54 \"zz_high\" 0x80001000"],
     ["Match: symbol zz_high found at address ffffffff80001000 (0xffffffff80001000)",
      "Error: symbol zz_high should have been at address 0x80001000, but was found at 0xffffffff80001000.", "@"]),
    ("V 169", ["V 169 2147483648", "V 8 high_var", "V 169 18446744071562072064", "V 8 zz_high"],
     ["Matched the name high_var.", "Matched the name zz_high."]),
    ("V 123 V 118", ["V 123 10 0xffffffff80001000 \"zz_high\"", "V 118 * 0xffffffff80001000 \"zz_high\""], []),
    ("V 57", ["S high_var", "V 57 80000000 80000010", "V 57 7fffffff 80000010"],
     ["Found global symbol \"high_var\"", "Error: expected low_pc of 0x7fffffff, actual is 0x80000000.", "@"]),
]


@pytest.mark.parametrize("lines,expected", [c[1:] for c in WIDE_ADDRESSES], ids=[c[0] for c in WIDE_ADDRESSES])
def test_wide_addresses(probe, lines, expected):
    assert_written(probe, lines, expected)


# One line of every code, with all its operands.  (V 100 and V 149, which
# release the reader, are covered by the file-check table.)
LINES = [
    'V 8 main', 'V 21 0x20', 'V 22 main', 'V 23 main', 'V 26 counter a.c b.c', 'V 29 3', 'V 30 12',
    'V 31 0x8000', 'V 32 12', 'V 33 20', 'V 34', 'V 35', 'V 36', 'V 37', 'V 38', 'V 39', 'V 40 "thumbfn"',
    'V 41', 'V 43 2', 'V 44 3', 'V 45 ".text"', 'V 46 ".bss"', 'V 47 -15', 'V 54 "tmpbuf" 0x9110',
    'V 55 "a.c"', 'V 57 8000 8040', 'V 60 40', 'V 71 +8 13', 'V 77 1 14 0x8010 5 "a.c"', 'V 82 -4 *',
    'V 87 main a.c', 'V 89 kvx_function', 'V 93 tmp', 'V 101 1 "thumbfn"', 'V 106 ".data"', 'V 107 0x64',
    'V 108 2', 'V 109 1 "b.c"', 'V 110 0 1', 'V 111 0 0 "main"', 'V 112 0', 'V 113 19', 'V 114 1', 'V 115 1',
    'V 116 1 "_counter"', 'V 117 0 "$thumbfn"', 'V 118 * 0x8040 "helper"', 'V 119 6', 'V 120 11', 'V 121 2',
    'V 122 3 0x8000 "main"', 'V 123 0 0x9000 "_counter"', 'V 124 0 0x8020 "done"', 'V 125 2',
    'V 126 0 "a.c"', 'V 127 1 1', 'V 128 1 0 "helper"', 'V 129 3 0x8000', 'V 130 2', 'V 131 0 0x8000 0x8004',
    'V 132 0 14', 'V 133 1 4 13', 'V 134 1 -8 13', 'V 135 0 11', 'V 136 1 -8 13',
    'V 137 1,0 "a.c" 15 7 "a.c" 16 2 2 0 0x8100 0x8120 0x8130 0x8134', 'V 138 1',
    'V 139 0 0x8000 "main"', 'V 140 2', 'V 141 0 0x8008 "helper"', 'V 142 1', 'V 143 0 0x803c ""',
    'V 145 0x8000 0x8000', 'V 146 1', 'V 147 0 0x8002 3 7', 'V 148 16', 'V 150 2 "thumbfn"',
    'V 151 1 "thumbfn"', 'V 154', 'V 155', 'V 158 0', 'V 159 0', 'V 160 2', 'V 161 1 "vector"',
    'V 162 1 14 5 "a.c"', 'V 163', 'V 164', 'V 165', 'V 166', 'V 168 0x100', 'V 169 0x9004',
    'V 170 2', 'V 171 1 32768', 'V 439 0', 'V 471 0 +8 13', 'V 482 0 -4 *',
]
SETUPS = {
    "nothing": [],
    "selected": ["O fixtures/checks.json", "S main", "F 1", "A 15 0", "V 106 \".text\""],
    # The reader is gone: what it handed out reads as absent.
    "closed": ["O fixtures/checks.json", "S main", "F 1", "V 106 \".text\"", "C"],
}


def cut_lines():
    return [line[:n] for line in LINES for n in range(2, len(line) + 1)]


@pytest.mark.parametrize("setup", SETUPS.values(), ids=SETUPS.keys())
def test_cut_lines_fail_cleanly(probe, setup):
    rc, out = probe.run_text("\n".join(setup + cut_lines()) + "\n", "cont", timeout=120)
    assert rc == 1
    assert out.endswith(b"aborts => test failed!\n")

