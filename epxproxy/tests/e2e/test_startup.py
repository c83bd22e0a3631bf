"""Start-up and lifecycle of epxproxy: the port argument, the port line, the
listener, and the end of the program after its last session."""
import socket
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
