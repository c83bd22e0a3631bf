"""objlister dumps an object description: file header, sections, symbols with function detail, and a member out of an ar archive."""
import subprocess
import tempfile
from pathlib import Path

from hly_testing import process

FIXTURES = Path(__file__).resolve().parents[2] / "objtools" / "objlister" / "tests" / "fixtures"


def show(lines, first, count):
    for line in lines[first:first + count]:
        print(f"      {line}")


def run(stage):
    rc, out, _ = process.run("objlister", "-r", "-h", "sections.json", cwd=FIXTURES)
    lines = out.decode().splitlines()
    print(f"   objlister -r -h sections.json: exit status {rc}, {len(lines)} lines; the header and first section:")
    show(lines, 3, 38)
    print("      ...")

    rc, out, _ = process.run("objlister", "--d1", "function.json", cwd=FIXTURES)
    lines = out.decode().splitlines()
    start = lines.index("Begin Global symbols:")
    print(f"   objlister --d1 function.json: exit status {rc}; a function with its locals, loops and line table:")
    show(lines, start, 14)
    print("      ...")
    loop = next(i for i, l in enumerate(lines) if l.startswith("    Loop #0"))
    show(lines, loop, 12)
    print("      ...")
    table = lines.index("    Function Line Number Table:", loop)
    show(lines, table, 11)

    with tempfile.TemporaryDirectory() as scratch:
        archive = Path(scratch) / "members.a"
        subprocess.run(["ar", "rc", str(archive), "member_a.json", "member_b.json"], cwd=FIXTURES, check=True)
        rc, out, _ = process.run("objlister", "--libobj", "member_b.json", "--no-sym", str(archive))
        lines = out.decode().replace(scratch, "<tmp>").splitlines()
        print(f"   objlister --libobj member_b.json members.a: exit status {rc}")
        show(lines, 3, 14)
        rc, out, err = process.run("objlister", "--frobnicate", str(archive))
        print(f"   objlister --frobnicate: exit status {rc}, standard error {err.decode()!r}")
