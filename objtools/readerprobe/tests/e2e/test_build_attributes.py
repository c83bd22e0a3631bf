"""The W commands over a fixture with two vendors: "aeabi" (a file vector
with a string, two numbers and a number-and-string, and a section vector)
and "gnu" (one attribute, tag 4, that parses only as a string).  Each
code's passing and failing path, one row each."""
import subprocess

import pytest

from check_rows import assert_check
from conftest import BANNER, echo

FIXTURE = "attrs.json"

AEABI = ["W 1", "W 4 aeabi", "W 6"]
FILE_VECTOR = AEABI + ["W 8 0"]
GNU = ["W 1", "W 4 gnu", "W 5 1 4 1", "W 6"]

ROWS = [
    ("W1-pass", [], "W 1", ""),
    ("W2-without-attributes", [], "W 2 0", "Error: expected 0 vendors.\n{A}"),
    ("W2-pass", ["W 1"], "W 2 2", ""),
    ("W2-fail", ["W 1"], "W 2 3", "Error: expected 3 vendors.\n{A}"),
    ("W2-before-W1", [], "W 2 1", "Error: expected 1 vendors.\n{A}"),
    ("W3-pass", ["W 1", "W 3 1", "W 5 1 4 1", "W 6"], "W 7 1", ""),
    ("W3-fail", ["W 1"], "W 3 2", "Error: failed to set the current vendor\n{A}"),
    ("W3-without-attributes", [], "W 3 0", "Error: failed to set the current vendor\n{A}"),
    ("W4-pass", ["W 1", "W 4 aeabi", "W 6"], "W 7 2", ""),
    ("W4-fail", ["W 1"], "W 4 arm", "Error: failed to find the vendor arm\n{A}"),
    ("W4-rest-of-line", ["W 1"], "W 4 gnu x", "Error: failed to find the vendor gnu x\n{A}"),
    ("W4-without-attributes", [], "W 4 gnu", "Error: failed to find the vendor gnu\n{A}"),
    ("W4-missing", ["W 1"], "W 4", "Error: missing text operand.\n{A}"),
    # Tag 4 of "gnu" parses only as a string, which W 5 asks for.
    ("W5-sets", ["W 1", "W 4 gnu", "W 5 1 4 1"], "W 6", ""),
    ("W5-default", ["W 1", "W 4 gnu"], "W 6", "Error: failed to parse the current vendor\n{A}"),
    ("W5-reset", ["W 1", "W 4 gnu", "W 5 1 4 1", "W 5 0"], "W 6", "Error: failed to parse the current vendor\n{A}"),
    ("W5-two-pairs", ["W 1", "W 4 gnu", "W 5 2 4 1 6 0", "W 6", "W 8 0", "W 12 4"], "W 16 1", ""),
    # Tag 9 read as a string swallows the rest of the aeabi file vector.
    ("W5-changes-parse", ["W 1", "W 4 aeabi", "W 5 1 9 1", "W 6", "W 8 0"], "W 9 3", ""),
    ("W5-short", ["W 1"], "W 5 2 4 1", "Error: missing tag operand.\n{A}"),
    ("W5-no-value", ["W 1"], "W 5 1 4", "Error: missing value operand.\n{A}"),
    ("W6-pass", GNU[:-1], "W 6", ""),
    ("W6-without-vendor", ["W 1"], "W 6", "Error: failed to parse the current vendor\n{A}"),
    ("W7-pass", AEABI, "W 7 2", ""),
    ("W7-fail", AEABI, "W 7 1", "Error: failed to verify number of attr vectors in the current vendor\n{A}"),
    ("W7-without-parse", ["W 1"], "W 7 0",
     "Error: failed to verify number of attr vectors in the current vendor\n{A}"),
    ("W8-pass", AEABI + ["W 8 1"], "W 10 2", ""),
    ("W8-past-end", AEABI + ["W 8 2"], "W 9 0",
     "Error: failed to verify the number of attr in the current attr vector\n{A}"),
    ("W8-without-parse", ["W 8 0"], "W 10 1", "Error: failed to verify the type of the current attr vector\n{A}"),
    ("W9-pass", FILE_VECTOR, "W 9 4", ""),
    ("W9-fail", FILE_VECTOR, "W 9 3", "Error: failed to verify the number of attr in the current attr vector\n{A}"),
    ("W10-pass", FILE_VECTOR, "W 10 1", ""),
    ("W10-fail", FILE_VECTOR, "W 10 2", "Error: failed to verify the type of the current attr vector\n{A}"),
    ("W11-pass", FILE_VECTOR + ["W 11 1"], "W 14 6", ""),
    ("W11-past-end", FILE_VECTOR + ["W 11 4"], "W 13 0", "Error: failed to verify the current attribute type\n{A}"),
    ("W12-pass", FILE_VECTOR + ["W 12 9"], "W 15 2", ""),
    ("W12-fail", FILE_VECTOR, "W 12 7", "Error: failed to set the current attribute to tag 7\n{A}"),
    ("W12-without-vector", [], "W 12 5", "Error: failed to set the current attribute to tag 5\n{A}"),
    ("W13-pass", FILE_VECTOR + ["W 12 32"], "W 13 2", ""),
    ("W13-fail", FILE_VECTOR + ["W 12 5"], "W 13 0", "Error: failed to verify the current attribute type\n{A}"),
    ("W14-pass", FILE_VECTOR + ["W 12 32"], "W 14 32", ""),
    ("W14-fail", FILE_VECTOR + ["W 12 32"], "W 14 5", "Error: failed to verify the current attribute tag\n{A}"),
    ("W15-pass", FILE_VECTOR + ["W 12 6"], "W 15 10", ""),
    ("W15-fail", FILE_VECTOR + ["W 12 6"], "W 15 11", "Error: failed to verify the current attribute value\n{A}"),
    ("W15-on-string", FILE_VECTOR + ["W 12 5"], "W 15 3", "Error: failed to verify the current attribute value\n{A}"),
    ("W15-without-attribute", [], "W 15 0", "Error: failed to verify the current attribute value\n{A}"),
    ("W16-pass", FILE_VECTOR + ["W 12 5"], "W 16 cortex-m3", ""),
    ("W16-fail", FILE_VECTOR + ["W 12 5"], "W 16 cortex-m4", "Error: failed to verify the current attribute value\n{A}"),
    ("W16-to-line-end", FILE_VECTOR + ["W 12 5"], "W 16 cortex-m3 ",
     "Error: failed to verify the current attribute value\n{A}"),
    ("W16-on-number", FILE_VECTOR + ["W 12 6"], "W 16 10", "Error: failed to verify the current attribute value\n{A}"),
    ("W17-pass", FILE_VECTOR + ["W 12 32"], "W 17 1 gnu", ""),
    ("W17-number", FILE_VECTOR + ["W 12 32"], "W 17 2 gnu", "Error: failed to verify the current attribute value\n{A}"),
    ("W17-text", FILE_VECTOR + ["W 12 32"], "W 17 1 gn", "Error: failed to verify the current attribute value\n{A}"),
    ("W17-on-string", FILE_VECTOR + ["W 12 5"], "W 17 1 cortex-m3",
     "Error: failed to verify the current attribute value\n{A}"),
    ("W17-no-text", FILE_VECTOR + ["W 12 32"], "W 17 1", "Error: missing text operand.\n{A}"),
    ("W-unknown", [], "W 18", "Error: unknown value in a 'W' command: 18\n{A}"),
    ("W-no-code", [], "W", "Error: unknown value in a 'W' command: 0\n{A}"),
    # Everything selected belongs to the reader: after C it reads as none.
    ("W-after-close", FILE_VECTOR + ["W 12 6", "C"], "W 15 10",
     "Error: failed to verify the current attribute value\n{A}"),
    ("W-vendors-after-close", ["W 1", "C"], "W 2 2", "Error: expected 2 vendors.\n{A}"),
]


@pytest.mark.parametrize("setup,line,expected", [r[1:] for r in ROWS], ids=[r[0] for r in ROWS])
def test_build_attribute_command(probe, setup, line, expected):
    assert_check(probe, FIXTURE, setup, line, expected)


def test_without_build_attributes(probe):
    assert_check(probe, "types.json", [], "W 1", "Error: expected build attributes.\n{A}")
    assert_check(probe, None, [], "W 1", "Error: expected build attributes.\n{A}")


def test_included_script_has_its_own_cursors(probe):
    # The included script starts without a vector, attribute or parameter
    # info, and leaves the includer's as they were; the vendor it selects
    # stays current, and the includer parses it with its own parameters.
    included = ["W 9 4", "W 4 gnu", "W 6", "W 4 aeabi", "W 6", "W 8 1", "W 12 6", "W 4 gnu"]
    (probe.cwd / "inc.txt").write_text("\n".join(included) + "\n")
    before = ["W 1", "W 4 aeabi", "W 5 1 4 1", "W 6", "W 8 0", "W 12 5", "I inc.txt"]
    after = ["W 16 cortex-m3", "W 10 1", "W 6", "W 7 1"]
    rc, out = probe.run_text("\n".join(["O fixtures/attrs.json"] + before + after) + "\n", "cont")
    assert rc == 1
    assert out == (BANNER + b"Continue after abort\n" + echo("O fixtures/attrs.json") +
                   b"  Open this object file: fixtures/attrs.json\n" + echo(*before) +
                   echo(included[0]) + b"Error: failed to verify the number of attr in the current attr vector\n"
                   b"Aborting on line 1 of file inc.txt\n" +
                   echo(*included[1:3]) + b"Error: failed to parse the current vendor\n"
                   b"Aborting on line 3 of file inc.txt\n" +
                   echo(*included[3:]) + echo(*after) + b"2 aborts => test failed!\n")


ARM_SOURCE = """\t.syntax unified
\t.cpu cortex-m3
\t.eabi_attribute 6, 10
\t.eabi_attribute 9, 2
\t.eabi_attribute 32, 1, "gnu"
\t.thumb
\t.text
entry:
\tbx lr
"""


def test_attributes_of_an_arm_object(probe):
    # What the ARM assembler writes: CPU name, architecture, profile 'M',
    # Thumb-2 and the compatibility tag, in the one "aeabi" file vector.
    (probe.cwd / "attrs.s").write_text(ARM_SOURCE)
    subprocess.run(["arm-none-eabi-as", "-o", "attrs.o", "attrs.s"], cwd=probe.cwd, check=True, timeout=60)
    lines = ["O attrs.o", "W 1", "W 2 1", "W 3 0", "W 6", "W 7 1", "W 8 0", "W 10 1", "W 9 5",
             "W 12 5", "W 16 Cortex-M3", "W 12 6", "W 15 10", "W 12 7", "W 15 77", "W 11 3", "W 14 9",
             "W 15 2", "W 12 32", "W 13 2", "W 17 1 gnu", "W 12 4"]
    rc, out = probe.run_text("\n".join(lines) + "\n", "cont")
    assert rc == 1
    assert out == (BANNER + b"Continue after abort\n" + echo(lines[0]) + b"  Open this object file: attrs.o\n" +
                   echo(*lines[1:]) + b"Error: failed to set the current attribute to tag 4\n"
                   b"Aborting on line 22 of file check.txt\n1 aborts => test failed!\n")
