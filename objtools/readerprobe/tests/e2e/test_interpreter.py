"""The program entry and the interpreter: banner, argument words, echo,
comments, dispatch errors, abort accounting, includes, B and M."""
import re

import pytest

from hly_testing import process
from hly_testing.reader_generation import LEGACY_READERS, legacy_env, refusal

from conftest import BANNER, echo

USAGE = (b"Usage: <command-file-name> <optional cont, continue after abort> <optional big or little, "
         b"for endianness> <optional thumb>\n  The command file will contain all commands in a secret "
         b"format. :-)\n")

# Comment lines of every kind, an unknown first character, a byte above
# 0x7F, an unknown sub-code; three aborts.
LINES = b"#comment\r\n\r\n\n x\nx\n\xe9t\nA 99\nM 2\n"


def test_usage_without_a_script(probe):
    rc, out, err = process.run("readerprobe", cwd=str(probe.cwd))
    assert (rc, out, err) == (1, BANNER + USAGE, b"")


def test_argument_words_in_any_case(probe):
    rc, out = probe.run_text("M 2\n", "CONT", "Thumb", "other", "BIG", "little")
    assert rc == 0
    assert out == (BANNER + b"Continue after abort\nTHUMB mode.\nBig endian\nLittle endian\n" +
                   echo("M 2") + b"Mem usage (in bytes): 0\n")


def test_cont_counts_every_abort(probe):
    rc, out = probe.run_text(LINES, "cont")
    assert rc == 1
    assert out == (BANNER + b"Continue after abort\n" +
                   echo("#comment", "", "", " x", "x") +
                   b"Error: unknown char to start a command: 'x' or 0x78\n"
                   b"Aborting on line 5 of file check.txt\n"
                   b"readerprobe: \xe9t\n"
                   b"Error: unknown char to start a command: '\xe9' or 0xffffffe9\n"
                   b"Aborting on line 6 of file check.txt\n" +
                   echo("A 99") +
                   b"Error: unknown value in a 'A' command: 99\n"
                   b"Aborting on line 7 of file check.txt\n" +
                   echo("M 2") + b"Mem usage (in bytes): 0\n"
                   b"3 aborts => test failed!\n")


def test_first_abort_ends_the_run_without_cont(probe):
    rc, out = probe.run_text(LINES)
    assert rc == 1
    assert out.endswith(b"Aborting on line 5 of file check.txt\n")
    assert b"0xffffffe9" not in out


@pytest.mark.parametrize("reader, what", LEGACY_READERS, ids=[r[0] for r in LEGACY_READERS])
def test_a_reader_of_the_other_generation_is_refused(probe, reader, what):
    (probe.cwd / "check.txt").write_text("O fixtures/probe.json\nS main\n")
    rc, out, err = process.run("readerprobe", "check.txt", "cont", cwd=str(probe.cwd), env=legacy_env(reader))
    assert (rc, out, err) == (1, BANNER + b"Continue after abort\n", refusal(what).encode())


def test_missing_script(probe):
    rc, out = probe.run("nothere.txt", "cont")
    assert (rc, out) == (1, BANNER + b"Continue after abort\nError: could not open file nothere.txt\n")


def test_a_folder_is_no_script(probe):
    rc, out = probe.run("fixtures")
    assert (rc, out) == (1, BANNER + b"Error: could not open file fixtures\n")


def test_included_script_reports_its_own_lines(probe):
    (probe.cwd / "inner.txt").write_text("# inner\nq\nM 2\n")
    rc, out = probe.run_text("M 2\nI inner.txt trailing words\nx\n", "cont")
    assert rc == 1
    assert out == (BANNER + b"Continue after abort\n" +
                   echo("M 2") + b"Mem usage (in bytes): 0\n" +
                   echo("I inner.txt trailing words", "# inner", "q") +
                   b"Error: unknown char to start a command: 'q' or 0x71\n"
                   b"Aborting on line 2 of file inner.txt\n" +
                   echo("M 2") + b"Mem usage (in bytes): 0\n" +
                   echo("x") +
                   b"Error: unknown char to start a command: 'x' or 0x78\n"
                   b"Aborting on line 3 of file check.txt\n"
                   b"2 aborts => test failed!\n")


def test_missing_include_ends_the_run(probe):
    rc, out = probe.run_text("I gone.txt\nM 2\n", "cont")
    assert rc == 1
    assert out == (BANNER + b"Continue after abort\n" + echo("I gone.txt") +
                   b"Error: could not open file gone.txt\n")


@pytest.mark.parametrize("line", ["I", "I ", "I  two-blanks.txt"])
def test_include_of_an_empty_path(probe, line):
    # The path ends at its first blank: an empty one cannot be opened.
    rc, out = probe.run_text(f"{line}\nM 2\n", "cont")
    assert (rc, out) == (1, BANNER + b"Continue after abort\n" + echo(line) + b"Error: could not open file \n")


def test_script_including_itself_is_stopped(probe):
    (probe.cwd / "a.txt").write_text("I b.txt\n")
    (probe.cwd / "b.txt").write_text("M 2\nI a.txt\n")
    rc, out = probe.run("a.txt", "cont")
    assert rc == 1
    assert out.count(b"Mem usage (in bytes): 0\n") == 32
    assert out.endswith(b"readerprobe: I a.txt\n"
                        b"Error: could not include file a.txt: scripts are nested more than 64 deep\n")


TOO_LONG = b"Error: line too long: more than 1023 characters before its line end\n"
MEM = echo("M 2") + b"Mem usage (in bytes): 0\n"
FULL = "M 2" + " " * 1020  # a command that fills the 1023 characters of the buffer

# Lines at the length limit: a line of 1023 characters is one command, and
# its line end the next (empty) line; a longer one is refused whole and
# never split into a second command.
# id, script, output after the banner and "cont", aborts
LONG_LINES = [
    ("over long", f"M 2\n#{'-' * 1021}S main\nM 2\n",  # the tail would start at column 1023
     MEM + TOO_LONG + b"Aborting on line 2 of file check.txt\n" + MEM, 1),
    ("1023 and a newline", f"{FULL}\nM 2\n", echo(FULL) + b"Mem usage (in bytes): 0\n" + echo("") + MEM, 0),
    ("1023 and a carriage return", f"{FULL}\r\nM 2\n", echo(FULL) + b"Mem usage (in bytes): 0\n" + echo("") + MEM, 0),
    ("1023 and more", f"{FULL}x\nM 2\n", TOO_LONG + b"Aborting on line 1 of file check.txt\n" + MEM, 1),
    ("1022 and a newline", f"#{'-' * 1021}\nM 2\n", echo("#" + "-" * 1021) + MEM, 0),
]


@pytest.mark.parametrize("script,expected,aborts", [c[1:] for c in LONG_LINES], ids=[c[0] for c in LONG_LINES])
def test_lines_at_the_length_limit(probe, script, expected, aborts):
    rc, out = probe.run_text(script, "cont")
    tail = f"{aborts} aborts => test failed!\n".encode() if aborts else b""
    assert out == BANNER + b"Continue after abort\n" + expected + tail
    assert rc == (1 if aborts else 0)


def test_copy_lines_to_a_file(probe):
    rc, out = probe.run_text("B 1   copy.out ignored\nfirst line\r\n\n  indented # kept\n.rest\nM 2\n")
    assert rc == 0
    assert (probe.cwd / "copy.out").read_bytes() == b"first line\n\n  indented # kept\n"
    assert out == BANNER + echo("B 1   copy.out ignored", "M 2") + b"Mem usage (in bytes): 0\n"


def test_copy_lines_until_the_end_of_the_script(probe):
    rc, out = probe.run_text("B 1 copy.out\nonly\n")
    assert rc == 0
    assert (probe.cwd / "copy.out").read_bytes() == b"only\n"


def test_copy_to_an_unwritable_file_still_consumes_the_lines(probe):
    rc, out = probe.run_text("B 1 nodir/copy.out\nS main\n.\nB 1\nS main\n.\nM 2\n", "cont")
    assert rc == 1
    assert out == (BANNER + b"Continue after abort\n" + echo("B 1 nodir/copy.out") +
                   b"Error: could not write file nodir/copy.out\n"
                   b"Aborting on line 1 of file check.txt\n" + echo("B 1") +
                   b"Error: missing file name operand.\n"
                   b"Aborting on line 4 of file check.txt\n" +
                   echo("M 2") + b"Mem usage (in bytes): 0\n"
                   b"2 aborts => test failed!\n")


def test_copy_with_another_code_does_nothing(probe):
    rc, out = probe.run_text("B 2 copy.out\nM 2\n.\n", "cont")
    assert not (probe.cwd / "copy.out").exists()
    assert out == (BANNER + b"Continue after abort\n" + echo("B 2 copy.out", "M 2") +
                   b"Mem usage (in bytes): 0\n" + echo(".") +
                   b"Error: unknown char to start a command: '.' or 0x2e\n"
                   b"Aborting on line 3 of file check.txt\n"
                   b"1 aborts => test failed!\n")


def test_timers(probe):
    rc, out = probe.run_text("M 1\nM 0\nM 1\nM 9\n")
    assert rc == 0
    assert re.fullmatch(rb"Korvex Driver\n\n\n"
                        rb"readerprobe: M 1\nEnding timer: no timer was started\n"
                        rb"readerprobe: M 0\nBeginning timer\n"
                        rb"readerprobe: M 1\nEnding timer: elapsed time: \d+\.\d{6}\n"
                        rb"readerprobe: M 9\n", out), out
