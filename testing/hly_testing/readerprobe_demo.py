"""Runs readerprobe on a demo check script in a working folder that holds
its test fixtures, and shows what it wrote."""
import shutil
import tempfile
from pathlib import Path

from hly_testing import process
from hly_testing import stage as staged

FIXTURES = "objtools/readerprobe/tests/e2e/fixtures"


def show_run(script, *words, name="demo.txt"):
    """The exit status, or None when readerprobe is not built."""
    if "readerprobe" not in staged.programs():
        print("   readerprobe is not built")
        return None
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        shutil.copytree(staged.source_dir() / FIXTURES, work / "fixtures")
        (work / name).write_text(script)
        print(f"   $ readerprobe {' '.join((name,) + words)}    (the script names files in fixtures/)")
        rc, out, _ = process.run("readerprobe", name, *words, cwd=str(work))
        for line in out.decode(errors="replace").splitlines():
            print(f"   | {line}")
        return rc
