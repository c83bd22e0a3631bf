"""Runs the staged readerprobe on check scripts."""
import os
from pathlib import Path

import pytest

from hly_testing import process

HERE = Path(__file__).resolve().parent
BANNER = b"Korvex Driver\n\n\n"


class Probe:
    """readerprobe runs from a working folder; scripts name their files
    relative to it, so the texts the program prints do not depend on where
    the tree lies."""

    def __init__(self, cwd):
        self.cwd = Path(cwd)

    def run(self, script, *words, env=None, timeout=30):
        rc, out, err = process.run("readerprobe", script, *words, cwd=str(self.cwd), env=env,
                                   timeout=timeout)
        assert err == b"", err
        return rc, out

    def run_text(self, text, *words, name="check.txt", **kwargs):
        """Writes `text` (str or bytes) as a script in the working folder and runs it."""
        data = text.encode() if isinstance(text, str) else text
        (self.cwd / name).write_bytes(data)
        return self.run(name, *words, **kwargs)


@pytest.fixture
def probe(tmp_path):
    """A working folder holding the fixtures."""
    (tmp_path / "fixtures").mkdir()
    for fixture in (HERE / "fixtures").iterdir():
        (tmp_path / "fixtures" / fixture.name).write_bytes(fixture.read_bytes())
    return Probe(tmp_path)


@pytest.fixture
def suite_probe():
    """Runs from this folder, for the committed scripts."""
    return Probe(HERE)


def echo(*lines):
    """The echo of script lines as the interpreter writes it."""
    return b"".join(b"readerprobe: " + line.encode() + b"\n" for line in lines)


def regenerate():
    return os.environ.get("READERPROBE_REGENERATE") == "1"
