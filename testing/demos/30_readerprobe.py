"""readerprobe runs a check script against an object description and counts the failed checks."""
import shutil
import tempfile
from pathlib import Path

from hly_testing import process
from hly_testing import stage as staged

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
    if "readerprobe" not in staged.programs():
        print("   readerprobe is not built")
        return
    fixtures = staged.source_dir() / "objtools/readerprobe/tests/e2e/fixtures"
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        shutil.copytree(fixtures, work / "fixtures")
        (work / "demo.txt").write_text(SCRIPT)
        print("   $ readerprobe demo.txt cont    (the script names fixtures/probe.json)")
        rc, out, err = process.run("readerprobe", "demo.txt", "cont", cwd=str(work))
        for line in out.decode(errors="replace").splitlines():
            print(f"   | {line}")
        print(f"   exit status {rc} (1: checks failed; the failures were counted under 'cont')")
