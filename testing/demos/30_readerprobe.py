"""readerprobe runs a check script against an object description and counts the failed checks."""
from hly_testing.readerprobe_demo import show_run

SCRIPT = """\
# Open the file, then select and check.
O fixtures/probe.json
U 1
H 0x0
7f 45 4c 46
.
S main
F 1
F 2 2
T 5 1
Z 64
T 3 2
Z 32
# Two checks that fail: a wrong byte and a wrong size.
H 0x4
02
.
Z 16
"""


def run(stage):
    rc = show_run(SCRIPT, "cont")
    if rc is not None:
        print(f"   exit status {rc} (1: checks failed; the failures were counted under 'cont')")
