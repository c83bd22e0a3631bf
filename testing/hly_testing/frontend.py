"""A front end for flashhost: listens on 127.0.0.1, starts the program with
its port, accepts its connection and exchanges frames with it: an 8-digit
ASCII decimal length, then the body.

    with FrontEnd(base_dir) as fe:
        fe.send_json({"id": 1, "type": "set_cancel"})
        assert fe.recv_json() == {"id": "1", "state": "done"}
        rc, out, err = fe.terminate()

While it waits for the socket it also drains the program's standard output
and error, so a chatty program never blocks on a full pipe."""
import ctypes
import json
import os
import selectors
import socket
import time

from . import process

HEADER_LENGTH = 8
DEFAULT_TIMEOUT = 30.0


def frame(body):
    """One frame for `body` (str or bytes)."""
    if isinstance(body, str):
        body = body.encode()
    return b"%08d" % len(body) + body


def free_port():
    """A port on 127.0.0.1 that nothing listens on (just released)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ConnectionEnded(AssertionError):
    pass


_SYS_PIDFD_GETFD = 438  # x86-64


def _pidfd_getfd(pidfd, fd):
    libc = ctypes.CDLL(None, use_errno=True)
    dup = libc.syscall(_SYS_PIDFD_GETFD, pidfd, fd, 0)
    if dup < 0:
        err = ctypes.get_errno()
        raise OSError(err, f"pidfd_getfd: {os.strerror(err)}")
    return dup


class _Host(process.Program):
    def pump_until_readable(self, sock, timeout):
        """Reads the program's pipes until `sock` has data (or end of data)
        or the time is up; True when the socket is readable."""
        end = time.monotonic() + timeout
        sel = selectors.DefaultSelector()
        sel.register(sock, selectors.EVENT_READ)
        buffers = {}
        for pipe, buf in ((self.proc.stdout, self._stdout), (self.proc.stderr, self._stderr)):
            if pipe and not pipe.closed:
                sel.register(pipe, selectors.EVENT_READ)
                buffers[pipe] = buf
        try:
            while True:
                left = end - time.monotonic()
                if left <= 0:
                    return False
                for key, _ in sel.select(left):
                    if key.fileobj is sock:
                        return True
                    chunk = os.read(key.fileobj.fileno(), 65536)
                    if chunk:
                        buffers[key.fileobj].extend(chunk)
                    else:
                        sel.unregister(key.fileobj)
        finally:
            sel.close()


class FrontEnd:
    """Starts `program` (flashhost, or `path`) as `program <port> *args`,
    behind the command `wrapper` (for example a resource limit) when given.
    It listens on `listen_port` (any free port when 0) and names it to the
    program as `port_text` when given (a service name), else as the number."""

    def __init__(self, *args, program="flashhost", path=None, env=None, timeout=DEFAULT_TIMEOUT,
                 accept=True, wrapper=(), listen_port=0, port_text=None):
        self.timeout = timeout
        self.conn = None
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            self.listener.bind(("127.0.0.1", listen_port))
        except BaseException:
            self.listener.close()
            raise
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        port_arg = self.port if port_text is None else port_text
        self._pending = bytearray()
        try:
            if wrapper:
                exe = path or process.stage.bin_path(program)
                self.host = _Host(program, *wrapper[1:], exe, port_arg, *args, env=env, timeout=timeout + 30,
                                  path=wrapper[0])
            else:
                self.host = _Host(program, port_arg, *args, env=env, timeout=timeout + 30, path=path)
            if accept:
                self.accept()
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        """Closes both sockets and kills the program if it still runs."""
        for s in (self.conn, self.listener):
            if s is not None:
                s.close()
        self.conn = None
        if getattr(self, "host", None) is not None:
            self.host.kill()

    def accept(self, timeout=None):
        if not self.host.pump_until_readable(self.listener, self.timeout if timeout is None else timeout):
            raise ConnectionEnded(f"flashhost did not connect; stdout={self.host.stdout!r}")
        self.conn, _ = self.listener.accept()
        self.conn.setblocking(False)

    # Sending.
    def send_raw(self, data):
        self.conn.setblocking(True)
        try:
            self.conn.sendall(data)
        finally:
            self.conn.setblocking(False)

    def send(self, body):
        self.send_raw(frame(body))

    def send_json(self, command):
        self.send(json.dumps(command))

    def shutdown_write(self):
        """Ends the connection from this side (the program reads end of data)."""
        self.conn.shutdown(socket.SHUT_WR)

    # Receiving.
    def _fill(self, count, timeout):
        """At least `count` bytes pending, or None at end of data."""
        end = time.monotonic() + timeout
        while len(self._pending) < count:
            left = end - time.monotonic()
            if left <= 0 or not self.host.pump_until_readable(self.conn, left):
                raise ConnectionEnded(f"no frame within {timeout}s; pending={bytes(self._pending[:200])!r}; "
                                      f"stdout={self.host.stdout[-2000:]!r}")
            try:
                chunk = self.conn.recv(1 << 20)
            except ConnectionResetError:
                chunk = b""
            except BlockingIOError:
                continue
            if not chunk:
                return None
            self._pending.extend(chunk)
        return True

    def recv_frame(self, timeout=None):
        """(header bytes, body bytes) of the next frame; None at end of data."""
        timeout = self.timeout if timeout is None else timeout
        if self._fill(HEADER_LENGTH, timeout) is None:
            if self._pending:
                raise ConnectionEnded(f"connection ended inside a header: {bytes(self._pending)!r}")
            return None
        header = bytes(self._pending[:HEADER_LENGTH])
        if not header.isdigit():
            raise AssertionError(f"header is not 8 digits: {header!r}")
        length = int(header)
        if self._fill(HEADER_LENGTH + length, timeout) is None:
            raise ConnectionEnded(f"connection ended inside a body of {length} bytes")
        body = bytes(self._pending[HEADER_LENGTH:HEADER_LENGTH + length])
        del self._pending[:HEADER_LENGTH + length]
        return header, body

    def recv(self, timeout=None):
        """The next reply body (bytes); raises at end of data."""
        got = self.recv_frame(timeout)
        if got is None:
            raise ConnectionEnded(f"connection ended; stdout={self.host.stdout[-2000:]!r}")
        return got[1]

    def recv_json(self, timeout=None):
        return json.loads(self.recv(timeout))

    def replies_until_end(self, command_id, timeout=None):
        """Replies up to and including the "done" or "error" of `command_id`
        (compared as the text the replies carry)."""
        replies = []
        while True:
            reply = self.recv_json(timeout)
            replies.append(reply)
            if reply.get("id") == str(command_id) and reply.get("state") in ("done", "error"):
                return replies

    def expect_end_of_data(self, timeout=None):
        """Asserts that the program closes the connection with no further frame."""
        got = self.recv_frame(timeout)
        assert got is None, f"unexpected frame {got!r}"

    # Ending.
    def terminate(self, timeout=None):
        """Sends "terminate" and waits for the exit: (returncode, stdout, stderr)."""
        self.send("terminate")
        return self.wait(timeout)

    def wait(self, timeout=None):
        return self.host.wait(self.timeout if timeout is None else timeout)

    @property
    def stdout(self):
        return self.host.stdout

    # The program seen from outside.
    def close_stdout(self):
        """Closes the reading end of the program's standard output: its
        writes there fail from now on."""
        self.host.proc.stdout.close()

    def memory_kib(self, field="VmRSS"):
        """A memory figure of the program from /proc (VmRSS: resident now,
        VmHWM: the highest resident so far), in KiB."""
        with open(f"/proc/{self.host.pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        raise AssertionError(f"no {field} for process {self.host.pid}")

    def program_socket_option(self, level, option):
        """The value of a socket option on the program's own end of the
        connection, read from a duplicate of its descriptor (pidfd_getfd)."""
        want = self.conn.getpeername()
        pidfd = os.pidfd_open(self.host.pid)
        try:
            for name in os.listdir(f"/proc/{self.host.pid}/fd"):
                try:
                    if not os.readlink(f"/proc/{self.host.pid}/fd/{name}").startswith("socket:"):
                        continue
                except FileNotFoundError:
                    continue
                fd = _pidfd_getfd(pidfd, int(name))
                with socket.socket(fileno=fd) as s:
                    if s.family == socket.AF_INET and s.getsockname() == want:
                        return s.getsockopt(level, option)
        finally:
            os.close(pidfd)
        raise AssertionError(f"no socket of process {self.host.pid} is connected from {want}")
