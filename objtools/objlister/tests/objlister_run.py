"""Runs the staged objlister over the JSON object descriptions in fixtures/
and compares its standard output with the texts in golden/."""
import os
import re
import struct
import subprocess
from pathlib import Path

from hly_testing import process

HERE = Path(__file__).resolve().parent
FIXTURES = HERE / "fixtures"
GOLDEN = HERE / "golden"
TITLE = b"Korvex Dumper\n\n\n"
GENERIC = b"\n\nGeneric Information:\n"
NOT_LOADED = b"Error: the file did not load. read_object* returned NULL.\n"
INITIAL_TIME = re.compile(rb"^KVX read time: \d+\.\d{6} milliseconds for initial read$")
TOTAL_TIME = re.compile(rb"^KVX read time: \d+\.\d{6} milliseconds total\.$")


def objlister(*args, cwd=FIXTURES, env=None):
    """(status, stdout, stderr) of one run; file names are relative to cwd."""
    full_env = {"OBJSCOPE_TRACE": None, "OBJSCOPE_API_VERSION": None}
    full_env.update(env or {})
    return process.run("objlister", *args, cwd=cwd, env=full_env, timeout=60)


def golden(name, text):
    """Compares text with golden/<name>; OBJLISTER_UPDATE_GOLDEN=1 rewrites it."""
    path = GOLDEN / name
    if os.environ.get("OBJLISTER_UPDATE_GOLDEN") == "1":
        path.write_bytes(text)
    assert text.decode() == path.read_text()


def dump(*args, expect_status=0):
    status, out, err = objlister(*args)
    assert (status, err) == (expect_status, b""), err.decode()
    assert out.startswith(TITLE)
    return out


def trace_of(tmp_path, *args):
    """The reader calls of one run, one text per call, after the question
    for the reader's API version that comes before everything else."""
    trace = tmp_path / "trace.txt"
    status, out, err = objlister(*args, env={"OBJSCOPE_TRACE": str(trace)})
    calls = trace.read_text().splitlines() if trace.exists() else []
    assert calls[:1] == ["GetKVXAPIVersionNumber()"]
    return status, out, calls[1:]


def ar_archive(path, members, cwd=FIXTURES):
    """An archive of fixture files built with the system's ar (no symbol
    table: ar indexes only the object formats it knows)."""
    subprocess.run(["ar", "rc", str(path), *members], cwd=cwd, check=True)
    return path


def indexed_archive(path, members, symbols):
    """A System V archive with a symbol table: members is a list of fixture
    names, symbols maps a symbol name to the member that defines it."""
    def header(name, size):
        return f"{name:<16}{0:<12}{0:<6}{0:<6}{644:<8}{size:<10}`\n".encode()

    names = list(symbols)
    table_size = 4 + 4 * len(names) + sum(len(n) + 1 for n in names)
    offset = 8 + 60 + table_size + (table_size & 1)
    offsets = {}
    bodies = []
    for member in members:
        data = (FIXTURES / member).read_bytes()
        offsets[member] = offset
        bodies.append(header(member + "/", len(data)) + data + (b"\n" if len(data) & 1 else b""))
        offset += 60 + len(data) + (len(data) & 1)
    table = struct.pack(">I", len(names)) + b"".join(struct.pack(">I", offsets[symbols[n]]) for n in names)
    table += b"".join(n.encode() + b"\0" for n in names)
    image = b"!<arch>\n" + header("/", len(table)) + table + (b"\n" if len(table) & 1 else b"")
    path.write_bytes(image + b"".join(bodies))
    return path
