"""Programs started from the stage folder, each with a time limit and always
cleaned up, by process group, when the test is done with it."""
import os
import selectors
import signal
import subprocess
import time

from . import stage

DEFAULT_TIMEOUT = 30.0


class ProgramTimeout(AssertionError):
    pass


class Program:
    """A running staged program. Use it as a context manager, or call
    `stop()`; either way the process and its children are gone afterwards."""

    def __init__(self, name, *args, env=None, cwd=None, stdin=subprocess.DEVNULL,
                 stdout=subprocess.PIPE, timeout=DEFAULT_TIMEOUT, path=None):
        self.name = name
        self.timeout = timeout
        full_env = dict(os.environ)
        if env:
            full_env.update({k: v for k, v in env.items() if v is not None})
            for k, v in env.items():
                if v is None:
                    full_env.pop(k, None)
        exe = str(path or stage.bin_path(name))
        self.argv = [exe, *[str(a) for a in args]]
        self.proc = subprocess.Popen(
            self.argv, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
            env=full_env, cwd=cwd, start_new_session=True)
        self._stdout = bytearray()
        self._stderr = bytearray()
        self._deadline = time.monotonic() + timeout
        self.returncode = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    @property
    def pid(self):
        return self.proc.pid

    def _remaining(self):
        return max(0.0, self._deadline - time.monotonic())

    def _pump(self, until, timeout):
        """Reads both pipes until `until()` holds ("met"), both are closed
        ("eof") or the time is up ("timeout")."""
        end = time.monotonic() + min(timeout, self._remaining())
        sel = selectors.DefaultSelector()
        streams = {}
        for pipe, buf in ((self.proc.stdout, self._stdout), (self.proc.stderr, self._stderr)):
            if pipe and not pipe.closed:
                sel.register(pipe, selectors.EVENT_READ)
                streams[pipe] = buf
        try:
            while not until():
                if not streams:
                    return "eof"
                left = end - time.monotonic()
                if left <= 0:
                    return "timeout"
                for key, _ in sel.select(left):
                    chunk = os.read(key.fileobj.fileno(), 65536)
                    if chunk:
                        streams[key.fileobj].extend(chunk)
                    else:
                        sel.unregister(key.fileobj)
                        del streams[key.fileobj]
            return "met"
        finally:
            sel.close()

    def read_line(self, timeout=None):
        """The next whole line of standard output (without its newline)."""
        timeout = self.timeout if timeout is None else timeout
        consumed = getattr(self, "_consumed", 0)

        def have_line():
            return b"\n" in self._stdout[consumed:]

        if self._pump(have_line, timeout) != "met":
            self.kill()
            raise ProgramTimeout(f"{self.name}: no line on stdout within {timeout}s; "
                                 f"stdout={bytes(self._stdout)!r} stderr={bytes(self._stderr)!r}")
        end = self._stdout.index(b"\n", consumed)
        self._consumed = end + 1
        return bytes(self._stdout[consumed:end]).decode(errors="replace")

    def read_port(self, timeout=None):
        """A port line: one decimal number."""
        line = self.read_line(timeout).strip()
        return int(line)

    def wait(self, timeout=None):
        """Waits for the exit, reading all output; returns
        (returncode, stdout bytes, stderr bytes). Kills it on timeout."""
        timeout = self.timeout if timeout is None else timeout
        outcome = self._pump(lambda: False, timeout)  # reads until both pipes close
        try:
            if outcome == "timeout":
                raise subprocess.TimeoutExpired(self.argv, timeout)
            self.returncode = self.proc.wait(timeout=max(0.5, self._remaining()))
        except subprocess.TimeoutExpired:
            self.kill()
            raise ProgramTimeout(f"{self.name}: did not exit within {timeout}s; "
                                 f"stdout={bytes(self._stdout)!r} stderr={bytes(self._stderr)!r}")
        return self.returncode, bytes(self._stdout), bytes(self._stderr)

    @property
    def stdout(self):
        return bytes(self._stdout)

    @property
    def stderr(self):
        return bytes(self._stderr)

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
        else:
            # The program is gone; its children may not be.
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        for pipe in (self.proc.stdout, self.proc.stderr):
            if pipe and not pipe.closed:
                pipe.close()
        self.returncode = self.proc.returncode


def run(name, *args, timeout=DEFAULT_TIMEOUT, **kwargs):
    """Runs a staged program to its end: (returncode, stdout, stderr)."""
    with Program(name, *args, timeout=timeout, **kwargs) as prog:
        return prog.wait()
