"""Fixtures for the ELF reader tests: small programs compiled at test time
with the host compiler and the ARM cross compiler, and the reader's answers
for them as printed by objscope_elfdump."""
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
SOURCES = HERE / "fixtures"
DUMP = os.environ.get("OBJSCOPE_ELFDUMP", "")
ENV = dict(os.environ, LC_ALL="C")


def run(*args, check=True, timeout=120):
    result = subprocess.run([str(a) for a in args], capture_output=True, text=True, env=ENV, timeout=timeout)
    if check and result.returncode != 0:
        raise AssertionError(f"{args} failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
    return result


class Dump:
    """What the reader answers for one file: records by kind, each a list of
    tab-separated fields."""

    def __init__(self, text):
        self.records = {}
        for line in text.splitlines():
            kind, *fields = line.split("\t")
            self.records.setdefault(kind, []).append(fields)

    def __getitem__(self, kind):
        return self.records.get(kind, [])

    def sections(self):
        return {int(f[0]): f for f in self["section"]}

    def symbols(self):
        return {int(f[0]): f for f in self["symbol"]}


def dump(path, member=None, check=True):
    args = [DUMP, path] + ([member] if member else [])
    result = run(*args, check=False, timeout=60)
    if check:
        assert result.returncode == 0, f"{path}: {result.stdout}{result.stderr}"
        return Dump(result.stdout)
    return result


def gdb(path, *commands):
    """The output of gdb's batch mode for `commands` on the file `path`."""
    args = ["gdb", "-nx", "-batch"]
    for c in commands:
        args += ["-ex", c]
    return run(*args, path, check=False).stdout


def gdb_section_addresses(path):
    """{(section name, file offset): address} as gdb lays out the sections."""
    out = {}
    for line in gdb(path, "maint info sections").splitlines():
        m = re.match(r"\s*\[\d+\]\s+(0x[0-9a-f]+)->0x[0-9a-f]+ at (0x[0-9a-f]+): (\S+)", line)
        if m:
            out[(m.group(3), int(m.group(2), 16))] = int(m.group(1), 16)
    return out


HOST_FLAGS = ["-g", "-O0", "-fno-pie", "-no-pie", f"-fdebug-prefix-map={SOURCES}=/src"]
ARM_FLAGS = ["-mthumb", "-mcpu=cortex-m3", "-g", "-O0", "-ffreestanding", f"-fdebug-prefix-map={SOURCES}=/src"]


@pytest.fixture(scope="session")
def built(tmp_path_factory):
    """Every fixture file, by name."""
    if not DUMP:
        pytest.skip("OBJSCOPE_ELFDUMP is not set")
    out = tmp_path_factory.mktemp("elf")
    files = {}

    def host(name, compiler, *args):
        files[name] = out / name
        run(compiler, *args, "-o", files[name])

    host("shapes", "g++", *HOST_FLAGS, "-gdwarf-5", SOURCES / "shapes.cpp")
    host("shapes-dwarf4", "g++", *HOST_FLAGS, "-gdwarf-4", SOURCES / "shapes.cpp")
    host("shapes.o", "g++", *HOST_FLAGS, "-c", SOURCES / "shapes.cpp")
    host("records", "gcc", *HOST_FLAGS, SOURCES / "records.c")
    host("records.o", "gcc", *HOST_FLAGS, "-c", SOURCES / "records.c")
    host("records-O2", "gcc", *[f for f in HOST_FLAGS if f != "-O0"], "-O2", SOURCES / "records.c")
    host("layout", "g++", "-I", SOURCES, SOURCES / "layout.cpp")
    files["libparts.a"] = out / "libparts.a"
    run("ar", "rcs", files["libparts.a"], files["records.o"], files["shapes.o"])
    if shutil.which("arm-none-eabi-gcc"):
        files["blink.o"] = out / "blink.o"
        run("arm-none-eabi-gcc", *ARM_FLAGS, "-c", SOURCES / "blink.c", "-o", files["blink.o"])
        files["blink.elf"] = out / "blink.elf"
        run("arm-none-eabi-gcc", *ARM_FLAGS, "-nostdlib", "-T", SOURCES / "blink.ld", SOURCES / "blink.c",
            "-o", files["blink.elf"])
        files["blink-be.o"] = out / "blink-be.o"
        run("arm-none-eabi-gcc", *ARM_FLAGS, "-mbig-endian", "-c", SOURCES / "blink.c", "-o", files["blink-be.o"])
        files["libblink.a"] = out / "libblink.a"
        run("arm-none-eabi-ar", "rcs", files["libblink.a"], files["blink.o"])
    return files


def arm(built, name):
    if name not in built:
        pytest.skip("arm-none-eabi-gcc is not installed")
    return built[name]
