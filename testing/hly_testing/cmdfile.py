"""Runs a command-file program (proxyprobe, symquery) over a command file
written for the test."""
from . import process

REPORT = "{path}:{line}: Error in sourced command file:\n{message}\n"


def write(directory, lines, name="cmds"):
    """Writes the lines (each given without its newline) as a command file."""
    path = directory / name
    path.write_bytes("".join(line + "\n" for line in lines).encode())
    return path


def run(program, path, env=None, timeout=30):
    """(exit status, stdout text, stderr text) of one run over `path`."""
    rc, out, err = process.run(program, path, env=env, timeout=timeout)
    return rc, out.decode(errors="replace"), err.decode(errors="replace")


def report(path, line, message):
    """The text `main` prints when the driver stops at a failure."""
    return REPORT.format(path=path, line=line, message=message)
