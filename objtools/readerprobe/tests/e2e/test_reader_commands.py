"""O, C and D: the open forms, expected error codes, library members, the
options every open applies, and closing."""
import subprocess

import pytest

from conftest import BANNER, echo

CONT = b"Continue after abort\n"


def make_library(probe):
    subprocess.run(["ar", "rcD", "lib.a", "fixtures/probe.json", "fixtures/solo.json"],
                   cwd=probe.cwd, check=True)


def test_plain_open(probe):
    rc, out = probe.run_text("O fixtures/probe.json trailing\nS main\n")
    assert rc == 0
    assert out == (BANNER + echo("O fixtures/probe.json trailing") +
                   b"  Open this object file: fixtures/probe.json\n" +
                   echo("S main") + b"Found global symbol \"main\"\n")


def test_failed_open_counts_two_aborts(probe):
    rc, out = probe.run_text("O nothere.json\n", "cont")
    assert rc == 1
    lines = out.split(b"\n")
    assert lines[:8] == [b"Korvex Driver", b"", b"", b"Continue after abort",
                         b"readerprobe: O nothere.json",
                         b"  Open this object file: nothere.json",
                         b"Error: Couldn't properly read the file nothere.json",
                         b"Aborting on line 1 of file check.txt"]
    assert lines[8] == b"Error code: 2"
    assert lines[9].startswith(b"Error string from the KVX: nothere.json")
    assert lines[10:] == [b"Aborting on line 1 of file check.txt", b"2 aborts => test failed!", b""]


def test_failed_open_without_cont(probe):
    rc, out = probe.run_text("O nothere.json\nS main\n")
    assert rc == 1
    assert out.endswith(b"Error: Couldn't properly read the file nothere.json\n"
                        b"Aborting on line 1 of file check.txt\n")


def test_expected_error_codes(probe):
    rc, out = probe.run_text("O 2 nothere.json\nO 4 fixtures/broken.json\nO 0 fixtures/probe.json\n")
    assert rc == 0
    assert out == (BANNER +
                   echo("O 2 nothere.json") + b"  Open this object file: nothere.json\n"
                   b"Matched the error code of 2.\n" +
                   echo("O 4 fixtures/broken.json") + b"  Open this object file: fixtures/broken.json\n"
                   b"Matched the error code of 4.\n" +
                   echo("O 0 fixtures/probe.json") + b"  Open this object file: fixtures/probe.json\n"
                   b"Matched the error code of 0.\n")


def test_unexpected_error_code(probe):
    rc, out = probe.run_text("O 3 fixtures/probe.json\n", "cont")
    assert rc == 1
    assert out == (BANNER + CONT + echo("O 3 fixtures/probe.json") +
                   b"  Open this object file: fixtures/probe.json\n"
                   b"Error: expected error code 3 but found error code 0.\n"
                   b"Aborting on line 1 of file check.txt\n"
                   b"Matched the error code of 0.\n"
                   b"1 aborts => test failed!\n")


def test_expected_code_open_keeps_the_earlier_types(probe):
    # The expected-code form fetches no type package: the one of the
    # earlier open stays in use, and its reader stays alive.
    rc, out = probe.run_text("O fixtures/probe.json\nT 5 1\nO 2 nothere.json\nT 5 1\nZ 64\nS main\n", "cont")
    assert rc == 1
    assert out.endswith(b"Verified that the type's size is 64 bits.\n" + echo("S main") +
                        b"Error: no object file is open.\n"
                        b"Aborting on line 6 of file check.txt\n"
                        b"1 aborts => test failed!\n")


# The path ends at its first blank; an empty one is read like any other,
# and the reader refuses it with its error code 1.
EMPTY_PATH = (b"  Open this object file: \n"
              b"Error: Couldn't properly read the file \nAborting on line 1 of file check.txt\n"
              b"Error code: 1\nError string from the KVX: no file name given\nAborting on line 1 of file check.txt\n"
              b"2 aborts => test failed!\n")
EMPTY_PATH_MATCHED = b"  Open this object file: \nMatched the error code of 1.\n"
# line, output after its echo, status
EMPTY_PATHS = [
    ("O", EMPTY_PATH, 1),
    ("O  fixtures/probe.json", EMPTY_PATH, 1),
    ("O 1 ", EMPTY_PATH_MATCHED, 0),
    # A path that starts with a digit reads as the expected-code form.
    ("O 1.json", EMPTY_PATH_MATCHED, 0),
]


@pytest.mark.parametrize("line,expected,status", EMPTY_PATHS, ids=[row[0] for row in EMPTY_PATHS])
def test_open_of_an_empty_path(probe, line, expected, status):
    rc, out = probe.run_text(line + "\n", "cont")
    assert (rc, out) == (status, BANNER + CONT + echo(line) + expected)


def test_library_members(probe):
    make_library(probe)
    rc, out = probe.run_text('OL "solo.json" "lib.a"\nS solo\nOL "probe.json" "lib.a"\nS main\nS solo\n',
                             "cont")
    assert rc == 1
    assert out == (BANNER + CONT +
                   echo('OL "solo.json" "lib.a"', "S solo") + b"Found global symbol \"solo\"\n" +
                   echo('OL "probe.json" "lib.a"', "S main") + b"Found global symbol \"main\"\n" +
                   echo("S solo") + b"Error: could not find symbol solo.\n"
                   b"Aborting on line 5 of file check.txt\n"
                   b"1 aborts => test failed!\n")


def test_library_failures(probe):
    make_library(probe)
    rc, out = probe.run_text('OL "nothere.json" "lib.a"\n', "cont")
    assert rc == 1
    lines = out.split(b"\n")
    assert lines[5:7] == [b"Error: Couldn't properly read the file nothere.json",
                          b"Aborting on line 1 of file check.txt"]
    assert lines[7] == b"Error code: 12"

    rc, out = probe.run_text('OL "probe.json" "fixtures/probe.json"\n')
    assert rc == 1
    assert out == (BANNER + echo('OL "probe.json" "fixtures/probe.json"') +
                   b"Error: open_library_file(\"fixtures/probe.json\") returned 11\n"
                   b"Aborting on line 1 of file check.txt\n")


def test_library_form_needs_both_quoted_names(probe):
    rc, out = probe.run_text('OL "probe.json"\nOL "probe.json" "lib.a\nOL\n', "cont")
    assert rc == 1
    assert out == (BANNER + CONT +
                   echo('OL "probe.json"') +
                   b"Error: missing quoted text operand.\nAborting on line 1 of file check.txt\n" +
                   echo('OL "probe.json" "lib.a') +
                   b"Error: string did not end\nAborting on line 2 of file check.txt\n" +
                   echo("OL") +
                   b"Error: missing quoted text operand.\nAborting on line 3 of file check.txt\n"
                   b"3 aborts => test failed!\n")


def test_every_open_applies_the_options(probe):
    trace = probe.cwd / "trace.txt"
    rc, out = probe.run_text("O fixtures/probe.json\nD\nO fixtures/probe.json\n", "big", "little",
                             env={"OBJSCOPE_TRACE": str(trace)})
    assert rc == 0
    calls = [line for line in trace.read_text().splitlines()
             if "set_target_endian" in line or "halcyra" in line or "read_object_file" in line]
    assert calls == [
        "kvx::Ckorvex::set_target_endian(true)",
        "kvx::Ckorvex::set_target_endian(false)",
        'kvx::Ckorvex::read_object_file("fixtures/probe.json")',
        "kvx::Ckorvex::do_optional_halcyra_enhancements()",
        "kvx::Ckorvex::set_target_endian(true)",
        "kvx::Ckorvex::set_target_endian(false)",
        'kvx::Ckorvex::read_object_file("fixtures/probe.json")',
    ]
