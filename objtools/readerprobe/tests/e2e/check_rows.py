"""Runs one check line after the lines that set it up, under "cont", and
gives what the program wrote after the check line's echo.

Expected texts write the abort line of the check as {A}."""
from conftest import echo


def abort_line(number):
    return f"Aborting on line {number} of file check.txt\n"


def run_check(probe, fixture, setup, line):
    """Opens `fixture` (unless it is None), runs `setup`, then `line`; checks
    that the setup passed and returns (status, text after the echo of
    `line`, without the closing abort count)."""
    lines = ([f"O fixtures/{fixture}"] if fixture else []) + list(setup) + [line]
    rc, out = probe.run_text("\n".join(lines) + "\n", "cont")
    text = out.decode()
    tail = text.split(echo(line).decode())[-1]
    before = text[:len(text) - len(tail)]
    assert "Aborting" not in before, before
    return rc, tail


def assert_check(probe, fixture, setup, line, expected):
    rc, tail = run_check(probe, fixture, setup, line)
    check_number = len(setup) + (2 if fixture else 1)
    expected = expected.replace("{A}", abort_line(check_number))
    aborts = expected.count("Aborting on line")
    if aborts:
        expected += f"{aborts} aborts => test failed!\n"
    assert tail == expected
    assert rc == (1 if aborts else 0)
