"""Runs the staged Quillet on the stand-in engine, with the stand-ins'
event file and test controls."""
import json
import os
import re

import pytest

from hly_testing import process, stage

PORT_LINE = re.compile(r'^\{ "port" : (0|[1-9][0-9]*) \}$')
SOURCE = "quillet/source/Debugger.cpp"
CONTROLS = ("YV_XPCOM_EVENTS", "YV_XPCOM_FAIL", "YV_XPCOM_SUCCESS", "YV_XPCOM_START_TEXT",
            "YV_XPCOM_RUN_TEXT", "YV_XPCOM_NO_PORT", "YV_XPCOM_NO_WEBSOCKET", "YV_XPCOM_NO_ENGINE",
            "YV_XPCOM_WS_PORT")


class Run:
    """One Quillet process and its event file. The control "stdout" gives
    it another standard output than a pipe the test reads: "full" (a device
    that takes nothing), "closed", or "closed pipe" (nobody reads it)."""

    def __init__(self, events_path, *args, stdout=None, **controls):
        self.events_path = events_path
        env = {name: None for name in CONTROLS}
        env.update(controls)
        env["YV_XPCOM_EVENTS"] = str(events_path)
        if stdout == "closed":
            self.program = process.Program("Quillet", "-c", 'exec "$0" "$@" >&-', stage.bin_path("Quillet"), *args,
                                           env=env, timeout=30, path="/bin/sh")
        elif stdout == "full":
            with open("/dev/full", "wb") as full:
                self.program = process.Program("Quillet", *args, env=env, stdout=full, timeout=30)
        elif stdout == "closed pipe":
            read_end, write_end = os.pipe()
            os.close(read_end)
            try:
                self.program = process.Program("Quillet", *args, env=env, stdout=write_end, timeout=30)
            finally:
                os.close(write_end)
        else:
            self.program = process.Program("Quillet", *args, env=env, timeout=30)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.program.kill()

    def port(self):
        line = self.program.read_line()
        match = PORT_LINE.match(line)
        assert match, f"not a port line: {line!r}"
        return int(match.group(1))

    def wait(self):
        return self.program.wait()

    def events(self):
        if not self.events_path.exists():
            return []
        return [json.loads(line) for line in self.events_path.read_text().splitlines()]

    def names(self, main=None):
        return [e["event"] for e in self.events() if main is None or e["main"] == main]

    def served_port(self):
        """The port the engine listens on, as its GetPort call saw it."""
        return int(next(e["port"] for e in self.events() if e["event"] == "GetPort"))


@pytest.fixture
def quillet(tmp_path):
    runs = []

    def start(*args, **controls):
        run = Run(tmp_path / f"events{len(runs)}.jsonl", *args, **controls)
        runs.append(run)
        return run

    yield start
    for run in runs:
        run.program.kill()


def failure_line(code, call, line):
    return f"Failed: xpcom exception (0x{code}): {call} (file: {SOURCE}, line: {line})\n".encode()


def assert_texts_freed(run):
    handed = sorted(e["id"] for e in run.events() if e["event"] == "text handed out")
    freed = sorted(e["id"] for e in run.events() if e["event"] == "text freed")
    assert handed == freed


def thread_refuser():
    """The environment that preloads the library refusing new threads. The
    loader splits LD_PRELOAD at blanks, so the library goes by its bare name,
    found through LD_LIBRARY_PATH, which keeps a folder with a blank whole."""
    path = os.environ["QUILLET_THREAD_REFUSER"]
    return {"LD_PRELOAD": os.path.basename(path), "LD_LIBRARY_PATH": os.path.dirname(path)}
