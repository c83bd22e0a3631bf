"""V codes on symbols, files, functions and sections over a program built
at test time from two C files with the host compiler, read by the ELF back
end: the checks pass with the values the compiler and nm give."""
import shutil
import subprocess

import pytest

from verification import check_output

A_C = """static int counter = 1;
int shared;

int bump(int by);

int main(void)
{
    counter += bump(2);
    return counter;
}
"""
B_C = """static int counter = 5;

int bump(int by)
{
    counter += by;
    return counter;
}
"""


@pytest.fixture
def program(probe):
    if not shutil.which("gcc") or not shutil.which("nm"):
        pytest.skip("needs gcc and nm")
    (probe.cwd / "a.c").write_text(A_C)
    (probe.cwd / "b.c").write_text(B_C)
    subprocess.run(["gcc", "-g", "-O0", "-fno-pie", "-no-pie", f"-fdebug-prefix-map={probe.cwd}=/src",
                    "a.c", "b.c", "-o", "prog"], cwd=probe.cwd, check=True, timeout=120)
    symbols = {}
    nm = subprocess.run(["nm", "-S", "prog"], cwd=probe.cwd, check=True, capture_output=True, text=True)
    for line in nm.stdout.splitlines():
        fields = line.split()
        if len(fields) == 4:
            symbols[fields[3]] = (int(fields[0], 16), int(fields[1], 16))
    return symbols


def test_checks_pass_on_an_elf_program(probe, program):
    main, size = program["main"]
    shared, _ = program["shared"]
    lines = ["V 60 62", "V 159 0", "V 106 \".text\"", "V 45 \".text\"", "V 46 \".nothere\"",
             "V 22 main", "V 23 nothere", "V 26 counter a.c b.c", "V 87 main a.c", "V 87 bump b.c", "V 108 2",
             "S main", "V 34", "V 37", "V 89 kvx_function", "F 1", "V 32 7", "V 33 10", "A 15 0", "V 30 7",
             "V 55 \"a.c\"",
             f"V 54 \"main\" {main:#x}", f"V 57 {main:x} {main + size:x}", f"V 169 {main:#x}", "V 8 main",
             f"V 118 * {main:#x} \"main\"", f"V 171 1 {main}",
             "S shared", "V 34", "V 37", "V 89 kvx_variable", f"V 54 \"shared\" {shared}"]
    rc, written = check_output(probe, lines, open_line="O prog")
    assert "@" not in written, written
    assert rc == 0
    assert "Match: symbol main found at address %x (%#x)" % (main, main) in written
    assert "Match: \"V 26\" passed for symbol counter" in written
