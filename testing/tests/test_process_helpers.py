"""The process helpers: lines, ports, exits and time limits."""
import time

import pytest

from hly_testing.process import Program, ProgramTimeout, run


def alive(pid):
    """True while the process exists and is not a zombie waiting to be reaped."""
    for _ in range(50):
        try:
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:
            return False
        if state == "Z":
            return False
        time.sleep(0.02)
    return True


def sh(script, **kwargs):
    return Program("sh", "-c", script, path="/bin/sh", **kwargs)


def test_port_line_then_kill_ends_whole_group():
    with sh("sleep 60 & echo $!; echo 4711; wait") as prog:
        child = int(prog.read_line())
        assert prog.read_port() == 4711
    assert not alive(child)


def test_run_collects_status_and_both_streams():
    code, out, err = run("sh", "-c", "echo out; echo err >&2; exit 3", path="/bin/sh")
    assert (code, out, err) == (3, b"out\n", b"err\n")


@pytest.mark.parametrize("script", ["sleep 60", "exec >&-; sleep 60"])
def test_silent_program_times_out(script):
    with sh(script, timeout=0.5) as prog:
        start = time.monotonic()
        with pytest.raises(ProgramTimeout):
            prog.read_line()
        assert time.monotonic() - start < 5
        assert prog.proc.poll() is not None


def test_wait_times_out_and_kills():
    with sh("sleep 60", timeout=0.5) as prog:
        with pytest.raises(ProgramTimeout):
            prog.wait()
        assert prog.proc.poll() is not None
