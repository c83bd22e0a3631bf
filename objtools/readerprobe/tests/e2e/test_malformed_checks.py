"""Type checks and W commands cut short at every column, run over a file
with types and build attributes, with and without their selections: every
line ends as a passed or failed check, never as a crash or a hang."""
import pytest

LINES = ['V 3 2 b', 'V 14 "S"', 'V 24 S', 'V 56 2 RED 2', 'V 69 3 c', 'V 74 3 RED 2',
         'V 83 1 "f" 0 public false false true false', 'V 84 1 "B" 0 false public',
         'V 88 1 secret private', 'V 90 2', 'V 97 "myint"', 'V 11 4', 'V 13 2', 'V 53 4', 'V 157 2',
         'W 4 aeabi', 'W 5 2 4 1 6 0', 'W 12 5', 'W 16 cortex-m3', 'W 17 1 gnu']
SETUPS = {
    "nothing": [],
    # The reader of the first open stays alive, and with it the W cursors.
    "selected": ["O fixtures/attrs.json", "W 1", "W 4 aeabi", "W 6", "W 8 0", "W 12 32",
                 "O fixtures/types.json", "T 5 6", "PUSH", "V 3 1 secret"],
    "closed": ["O fixtures/attrs.json", "W 1", "W 4 aeabi", "W 6", "W 8 0", "W 12 32", "C"],
}


def cut_lines():
    return [line[:n] for line in LINES for n in range(2, len(line) + 1)]


@pytest.mark.parametrize("setup", SETUPS.values(), ids=SETUPS.keys())
def test_cut_lines_fail_cleanly(probe, setup):
    rc, out = probe.run_text("\n".join(setup + cut_lines()) + "\n", "cont")
    assert rc == 1
    assert out.endswith(b"aborts => test failed!\n")
