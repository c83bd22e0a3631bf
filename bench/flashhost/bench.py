"""Progress replies per second that a front end receives from flashhost: a
flash script calling update_progress N times (the Python path), side by side
with flashhost_framing, whose C++ stand-in for the bridge makes the same
calls (the framing path alone). Also samples the resident memory of the
Python run: it must stay flat, not grow with every reply.

Then the round trip of one command, from sending it to its "done", through
the Python path: a command whose script sends one progress reply before
"done", against one that sends "done" only, alternating in the same
session."""
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
COUNT = 100_000
ROUNDS = 4
SAMPLES = 10
TIMEOUT = 120.0
TRIPS = 300


def frame(body):
    return b"%08d" % len(body) + body


def resident_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


class Session:
    """One flashhost (or stand-in) connected to this front end."""

    def __init__(self, program, base):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(TIMEOUT)
        env = {k: v for k, v in os.environ.items()
               if k not in ("YV_DV_ENABLE_LOGGING", "PYTHON_SUBPROCESS_LOG_FILE_PATH")}
        self.proc = subprocess.Popen([str(program), str(self.listener.getsockname()[1]), str(base)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                                     start_new_session=True)
        self.conn, _ = self.listener.accept()
        self.conn.settimeout(TIMEOUT)
        self.pending = bytearray()
        self.next_id = 0

    def run(self, count):
        """(replies, seconds from the first reply to "done", resident KiB samples)."""
        self.next_id += 1
        command = {"id": str(self.next_id), "type": "exec_command", "cmd": "", "properties": {"count": count}}
        self.conn.sendall(frame(json.dumps(command).encode()))
        replies, first, samples = 0, None, []
        every = max(1, count // SAMPLES)
        pos = 0
        while True:
            chunk = self.conn.recv(1 << 20)
            if not chunk:
                raise RuntimeError("flashhost closed the connection")
            if first is None:
                first = time.perf_counter()
            self.pending += chunk
            while len(self.pending) - pos >= 8:
                length = int(self.pending[pos:pos + 8])
                if len(self.pending) - pos < 8 + length:
                    break
                body = bytes(self.pending[pos + 8:pos + 8 + length])
                pos += 8 + length
                replies += 1
                if replies % every == 0:
                    samples.append(resident_kib(self.proc.pid))
                if b'"state" : "done"' in body:
                    elapsed = time.perf_counter() - first
                    del self.pending[:pos]
                    return replies, elapsed, samples
            del self.pending[:pos]
            pos = 0

    def round_trip(self, count):
        """Seconds from sending a command whose script reports `count`
        progress steps to its "done"."""
        start = time.perf_counter()
        replies, _, _ = self.run(count)
        elapsed = time.perf_counter() - start
        if replies != count + 1:
            raise RuntimeError(f"{replies} replies for {count} progress steps and done")
        return elapsed

    def close(self):
        try:
            self.conn.sendall(frame(b"terminate"))
            self.proc.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            pass
        finally:
            if self.proc.poll() is None:
                os.killpg(self.proc.pid, 9)
                self.proc.wait()
            self.conn.close()
            self.listener.close()


def main():
    build = Path(sys.argv[1]).resolve()
    os.environ["HLY_BIN_DIR"] = str(build / "stage/hly_base/Dravik/bin")
    sys.path.insert(0, str(HERE.parent.parent / "testing"))
    from hly_testing.flash_install import Installation

    with tempfile.TemporaryDirectory() as tmp:
        install = Installation(Path(tmp) / "install", script=(HERE / "FlashPython.py").read_text())
        python = Session(build / "stage/hly_base/Dravik/bin/flashhost", install.base)
        framing = Session(build / "bench/flashhost_framing", install.base)
        try:
            python.run(1000)  # brings the interpreter up
            framing.run(1000)
            rates = {"python": [], "framing": []}
            ends = []
            for _ in range(ROUNDS):
                replies, seconds, samples = python.run(COUNT)
                rates["python"].append(replies / seconds)
                ends.append(samples[-1])
                replies, seconds, _ = framing.run(COUNT)
                rates["framing"].append(replies / seconds)
            trips = {0: [], 1: []}
            for _ in range(TRIPS):
                for count in trips:
                    trips[count].append(python.round_trip(count))
        finally:
            python.close()
            framing.close()

    best_python, best_framing = max(rates["python"]), max(rates["framing"])
    ratio = best_python / best_framing
    print(f"progress replies per second, {COUNT} per command, best of {ROUNDS}:")
    print(f"  python path (FlashPython.py update_progress): {best_python:12.0f}")
    print(f"  framing path alone (C++ calls):                {best_framing:12.0f}")
    print(f"  ratio python/framing: {ratio:.2f} (target at least 0.50)")
    print(f"  python-path resident memory at the end of each round (KiB): {ends}")
    print(f"  within the last round (KiB, every {COUNT // SAMPLES} replies): {samples}")
    print("  (it follows the backlog of frames queued for the socket, not the number of replies sent)")
    done_only, with_progress = statistics.median(trips[0]), statistics.median(trips[1])
    print(f"command round trip through the Python path, median of {TRIPS} each, alternating:")
    print(f"  \"done\" only (ms):                       {done_only * 1000:8.3f}")
    print(f"  one progress reply, then \"done\" (ms):   {with_progress * 1000:8.3f}")
    print(f"  ratio progress+done / done only: {with_progress / done_only:.2f} (target at most 2)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
