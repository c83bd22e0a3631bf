"""objlister over a real ELF object compiled at test time, checked against
what readelf reports of the same file."""
import re
import shutil
import subprocess

import pytest

from objlister_run import dump

SOURCE = """
struct point { int x, y; };
static int counter;
int add(int a, int b) { int s = a + b; for (int i = 0; i < b; ++i) counter++; return s; }
struct point origin = {1, 2};
int main(void) { return add(origin.x, origin.y); }
"""

pytestmark = pytest.mark.skipif(not (shutil.which("gcc") and shutil.which("readelf")),
                                reason="gcc and readelf are needed")


@pytest.fixture(scope="module")
def elf_object(tmp_path_factory):
    folder = tmp_path_factory.mktemp("elf")
    (folder / "t.c").write_text(SOURCE)
    subprocess.run(["gcc", "-g", "-O0", "-c", "t.c", "-o", "t.o"], cwd=folder, check=True)
    return folder / "t.o"


def readelf_sections(path):
    out = subprocess.run(["readelf", "-SW", str(path)], capture_output=True, text=True, check=True,
                         env={"LC_ALL": "C"}).stdout
    rows = re.findall(r"^\s*\[\s*(\d+)\]\s+(\S+)\s+\S+\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)", out, re.M)
    return [(name, int(size, 16)) for index, name, size in rows if index != "0"]


def test_sections_as_readelf_lists_them(elf_object):
    out = dump("-h", str(elf_object)).decode()
    expected = readelf_sections(elf_object)
    assert f"  Number of sections: {len(expected)}\n" in out
    listed = re.findall(r"^  Section (\d+):\n     name: (.*)\n(?:.*\n)*?     length: 0x([0-9a-f]+)\n", out, re.M)
    assert [(name, int(size, 16)) for _, name, size in listed] == expected
    assert [int(n) for n, _, _ in listed] == list(range(1, len(expected) + 1))
    assert "  Little Endian\n  Processor: x86-64\n" in out


def test_symbols_of_the_object_are_listed(elf_object):
    out = dump("--dss", "--no-udts", str(elf_object)).decode()
    for name in ("add", "main", "origin", "counter"):
        assert f"    name: {name}" in out
    assert "  File: " in out
