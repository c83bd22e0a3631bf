"""Start-up and lifecycle of epxproxy: the port argument, the port line, the
listener, and the end of the program after its last session."""
import os
import signal
import socket
import subprocess
import time

import pytest

from hly_testing.epxclient import Connection, ConnectionClosed, Proxy, log_fields, log_text
from hly_testing import stage
from hly_testing.process import Program

LEXICAL = "Exception: bad lexical cast: source type value could not be interpreted as target"


def port_is_free(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("0.0.0.0", port))
        except OSError:
            return False
        return True


def end_with_one_client(proxy, port):
    """A client that connects and goes away ends the proxy with status 0."""
    with Connection(port):
        pass
    assert proxy.wait()[0] == 0


@pytest.mark.parametrize("args", [(), ("0",)], ids=["no-argument", "zero"])
def test_system_chosen_port(tmp_path, args):
    with Program("epxproxy", *args, env={"YV_LOGGER_FILE": str(tmp_path / "log")}) as proxy:
        line = proxy.read_line()
        assert line.isdigit() and 0 < int(line) < 65536
        end_with_one_client(proxy, int(line))


@pytest.mark.parametrize("arg,port", [("+4000", 4000), ("-1", 65535), ("65535", 65535), ("00080", 80)])
def test_explicit_port(tmp_path, arg, port):
    for _ in range(20):
        if port_is_free(port):
            break
        time.sleep(0.25)
    else:
        pytest.skip(f"port {port} is in use on this machine")
    with Proxy(tmp_path, arg) as proxy:
        assert proxy.read_line() == str(port)
        end_with_one_client(proxy, port)


@pytest.mark.parametrize("arg", ["65536", "12ab", "", " 1", "1 ", "+", "-", "+-1", "0x10", "99999999999999999999"])
def test_bad_port(tmp_path, arg):
    with Proxy(tmp_path, arg) as proxy:
        rc, out, err = proxy.wait()
        assert (rc, out) == (0, b"")
        assert [log_text(line) for line in proxy.log_lines()] == [LEXICAL]
        assert log_fields(proxy.log_lines()[0])[:4] == ("-", 0, 3, 5)


def test_bad_port_with_logging_off_is_silent(tmp_path):
    with Proxy(tmp_path, "12ab", log=False) as proxy:
        assert proxy.wait() == (0, b"", b"")


def test_port_in_use(tmp_path):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        port = taken.getsockname()[1]
        with Proxy(tmp_path, str(port)) as proxy:
            rc, out, _ = proxy.wait()
            assert (rc, out) == (0, b"")
            assert [log_text(line) for line in proxy.log_lines()] == ["Exception: bind: Address already in use"]


def test_one_client_then_exit(tmp_path):
    with Proxy(tmp_path) as proxy:
        proxy.start()
        with proxy.connect() as conn:
            conn.open_driver()
        assert proxy.wait()[0] == 0
        texts = [log_text(line) for line in proxy.log_lines() if "Exception" in line]
        assert texts[0] == "Exception in thread: read: End of file"
        assert texts[-1].startswith("Exception: accept: ")
        # Nobody listens any more.
        with pytest.raises(OSError):
            Connection(proxy.port, timeout=2)


def test_client_without_handshake(tmp_path):
    with Proxy(tmp_path) as proxy:
        proxy.start()
        with proxy.connect():
            pass
        assert proxy.wait()[0] == 0
        assert "Exception in thread: read: End of file" in [log_text(l) for l in proxy.log_lines()]
        assert not any("dlopen" in l for l in proxy.log_lines())


@pytest.mark.parametrize("first_to_leave", [0, 1])
def test_two_overlapping_clients(tmp_path, first_to_leave):
    with Proxy(tmp_path) as proxy:
        proxy.start()
        conns = [proxy.connect().open_driver(), proxy.connect().open_driver()]
        conns[first_to_leave].close()
        stayer = conns[1 - first_to_leave]
        time.sleep(0.3)
        assert proxy.proc.poll() is None, "the proxy ended while a session was alive"
        # The remaining session is served, and the listener still accepts.
        assert stayer.call(bytes([0, 0]))[:4] != b""
        with proxy.connect() as third:
            third.open_driver()
        time.sleep(0.2)
        assert proxy.proc.poll() is None
        stayer.close()
        assert proxy.wait()[0] == 0


def test_sessions_ending_together_close_the_listener_once(tmp_path):
    with Proxy(tmp_path) as proxy:
        proxy.start()
        conns = [proxy.connect().open_driver() for _ in range(8)]
        for c in conns:
            c.sock.shutdown(socket.SHUT_WR)
        for c in conns:
            c.close()
        assert proxy.wait()[0] == 0
        accept_lines = [l for l in proxy.log_lines() if log_text(l).startswith("Exception: accept: ")]
        assert len(accept_lines) == 1


def test_last_session_racing_a_new_connection(tmp_path):
    """A connection accepted while the last session ends is either refused
    outright or served to its end: the program never exits under it."""
    for _ in range(15):
        with Proxy(tmp_path) as proxy:
            proxy.start()
            first = proxy.connect().open_driver()
            first.close()
            try:
                late = Connection(proxy.port, timeout=5)
                reply = late.handshake()
            except (OSError, ConnectionClosed):
                # Refused, or reset from the closed listener's queue before
                # any reply: the connection never became a session.
                late = None
            if late is not None:
                assert reply == b"\0"
                count = late.call(bytes([0, 0]))
                assert len(count) > 4
                late.close()
            assert proxy.wait()[0] == 0


@pytest.mark.skipif(stage.sanitized(), reason="the sanitizers need more address space than the limit leaves")
def test_a_thread_that_cannot_start_ends_only_its_connection(tmp_path):
    """With the address space limited, connection threads run out; each
    connection that gets no thread is closed unanswered, the sessions that
    have one go on, and a connection after one of them ended is served."""
    env = {"YV_LOGGER_FILE": str(tmp_path / "log"), "YV_LOGGER_ENABLE": "1"}
    with Program("epxproxy", f"--as={40 * 1024 * 1024}", stage.bin_path("epxproxy"), "0",
                 path="/usr/bin/prlimit", env=env) as proxy:
        port = proxy.read_port()
        served, refused = [], 0
        for _ in range(30):
            conn = Connection(port)
            try:
                conn.open_driver()
                served.append(conn)
            except (ConnectionClosed, OSError):
                conn.close()
                refused += 1
                if refused == 2:
                    break
        if not refused:
            pytest.skip("every connection got a thread")
        assert served, "no connection was served"
        texts = [log_text(l) for l in (tmp_path / "log").read_text().splitlines()]
        assert "Exception: boost::thread_resource_error: Resource temporarily unavailable" in texts
        served.pop().close()
        time.sleep(0.3)
        with Connection(port) as late:
            late.open_driver()
            assert len(late.call(bytes([0, 0]))) > 4
        for conn in served:
            assert len(conn.call(bytes([0, 0]))) > 4
            conn.close()
        assert proxy.wait()[0] == 0


def test_the_platform_libraries_are_loaded(proxy):
    """libpathwise anchors the installation when the logging library cannot:
    it is loaded although nothing in it is called."""
    maps = open(f"/proc/{proxy.pid}/maps").read()
    for library in ("libyv_logger.so", "libConfstore.so", "libpathwise.so"):
        assert f"/hly_base/Dravik/bin/{library}" in maps, library
    with proxy.connect():
        pass


def start_with_stdout(tmp_path, stdout):
    """The proxy with its standard output on `stdout` (a file object or a
    descriptor); returns the process."""
    env = dict(os.environ, YV_LOGGER_FILE=str(tmp_path / "log"), YV_LOGGER_ENABLE="1")
    return subprocess.Popen([str(stage.bin_path("epxproxy")), "0"], stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=subprocess.DEVNULL, env=env, start_new_session=True)


def closed_pipe():
    read_end, write_end = os.pipe()
    os.close(read_end)
    return write_end


@pytest.mark.parametrize("target,text", [
    ("closed pipe", "Exception: port line: Broken pipe"),
    ("full device", "Exception: port line: No space left on device"),
])
def test_a_port_line_that_cannot_be_written_is_a_start_up_failure(tmp_path, target, text):
    """Nobody can learn the port, so the proxy does not listen on: it logs
    the failure and exits with status 0 (never killed by SIGPIPE)."""
    out = closed_pipe() if target == "closed pipe" else open("/dev/full", "wb")
    try:
        proc = start_with_stdout(tmp_path, out)
    finally:
        os.close(out) if isinstance(out, int) else out.close()
    try:
        assert proc.wait(timeout=20) == 0
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    assert [log_text(l) for l in (tmp_path / "log").read_text().splitlines()] == [text]


def open_sessions_until_refused(port, limit):
    """Opens sessions until one is accepted by the kernel but not answered
    (the proxy is out of descriptors); returns (served, waiting)."""
    served = []
    for _ in range(limit):
        conn = Connection(port, timeout=1.5)
        try:
            conn.open_driver()
        except socket.timeout:
            return served, conn
        conn.sock.settimeout(20)
        served.append(conn)
    raise AssertionError(f"{limit} sessions and no descriptor shortage")


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


@pytest.mark.skipif(stage.sanitized(), reason="the behaviour sanitizer needs a free descriptor to check an object's type")
def test_a_descriptor_shortage_only_delays_new_clients(tmp_path):
    """Under a low descriptor limit, a connection that arrives while every
    descriptor is taken waits in the queue and is served as soon as sessions
    end and free theirs; the shortage is logged once."""
    log = tmp_path / "log"
    env = {"YV_LOGGER_FILE": str(log), "YV_LOGGER_ENABLE": "1"}
    with Program("prlimit", "--nofile=48", stage.bin_path("epxproxy"), "0",
                 path="/usr/bin/prlimit", env=env, timeout=120) as proxy:
        port = proxy.read_port()
        before = open_descriptors(proxy.pid)
        served, waiting = open_sessions_until_refused(port, 64)
        assert len(served) > 10
        time.sleep(0.5)
        full = open_descriptors(proxy.pid)
        per_session = (full - before) // len(served)
        for conn in served[:3]:
            conn.close()
        waiting.sock.settimeout(20)
        assert waiting.recv() == b"\0", "the waiting client was not served"
        # The closed sessions free their descriptors as their threads end;
        # the next client comes once all three have, so that it meets no
        # second shortage.
        deadline = time.monotonic() + 20
        while open_descriptors(proxy.pid) > full - 2 * per_session:
            assert time.monotonic() < deadline, "the closed sessions kept their descriptors"
            time.sleep(0.05)
        with Connection(port) as late:
            late.open_driver()
            assert len(late.call(bytes([0, 0]))) > 4
        for conn in served[3:] + [waiting]:
            assert len(conn.call(bytes([0, 0]))) > 4
            conn.close()
        assert proxy.wait()[0] == 0
        shortage = [t for t in (log_text(l) for l in log.read_text().splitlines()) if "Too many open files" in t]
        assert shortage == ["Exception: accept: Too many open files; retrying"]


# Interposes pthread_create: the first THREAD_SHIM_ALLOW calls start their
# thread, every later one waits THREAD_SHIM_DELAY_MS and then fails as the
# system does when it has no room for another thread.
THREAD_SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
static int calls;

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    int allowed = atoi(getenv("THREAD_SHIM_ALLOW") ? getenv("THREAD_SHIM_ALLOW") : "0");
    if (__atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST) > allowed) {
        long ms = atol(getenv("THREAD_SHIM_DELAY_MS") ? getenv("THREAD_SHIM_DELAY_MS") : "0");
        struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
        return EAGAIN;
    }
    create_fn real = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
    return real(thread, attr, start, arg);
}
"""


def thread_shim(tmp_path):
    source = tmp_path / "thread_shim.c"
    source.write_text(THREAD_SHIM)
    library = tmp_path / "libthread_shim.so"
    subprocess.run(["gcc", "-shared", "-fPIC", "-O1", "-o", str(library), str(source), "-ldl"], check=True)
    return library


@pytest.mark.skipif(stage.sanitized(), reason="the address sanitizer must come first among the preloaded libraries")
def test_the_last_session_ending_while_a_thread_fails_to_start(tmp_path):
    """The last served session ends while the thread of a newer connection is
    failing to start: the withdrawal of that connection brings the live count
    to zero, so it closes the listener and the proxy exits."""
    log = tmp_path / "log"
    env = {"YV_LOGGER_FILE": str(log), "YV_LOGGER_ENABLE": "1", "LD_PRELOAD": str(thread_shim(tmp_path)),
           "THREAD_SHIM_ALLOW": "1", "THREAD_SHIM_DELAY_MS": "2000"}
    with Proxy(tmp_path, env=env) as proxy:
        proxy.start()
        served = proxy.connect().open_driver()
        with proxy.connect():
            time.sleep(0.3)  # main is now inside the failing thread start
            served.close()
            assert proxy.wait()[0] == 0
    texts = [log_text(l) for l in log.read_text().splitlines()]
    assert "Exception: boost::thread_resource_error: Resource temporarily unavailable" in texts
    assert texts[-1].startswith("Exception: accept: ")
