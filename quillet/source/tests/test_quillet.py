"""Quillet end to end: the real program on the stand-in component runtime
and debug engine, talking to the engine's websocket with a real client."""
import base64
import os
import signal
import socket

import pytest

from conftest import assert_texts_freed, failure_line, thread_refuser
from hly_testing import websocket_client

CLOSING = ["BeginShutdown", "FinishShutdown"]
MAIN_ROAD = ["GetComponentManager", "CreateInstanceByContractID", "engine created",
             "ComponentManager released", "StartWebsocketInterface", "GetPort", "Run",
             "Run returned", "AbortOnHang", "websocket released", *CLOSING, "engine destroyed"]


def calls(run, wanted):
    """The main thread's events among `wanted`, in order."""
    return [name for name in run.names(main=True) if name in wanted]


def assert_torn_down_in_order(run, poll_fails=False):
    names = run.names()
    assert calls(run, CLOSING + ["engine destroyed"]) == CLOSING + ["engine destroyed"]
    # The poll call ran on its own thread and returned after the closing
    # calls had begun (unless it failed at once), before the engine went.
    polls = [e["event"] for e in run.events() if e["event"].startswith("PollUntilStopped")]
    assert all(not e["main"] for e in run.events() if e["event"].startswith("PollUntilStopped"))
    if poll_fails:
        assert polls == ["PollUntilStopped"]
        return
    assert polls == ["PollUntilStopped", "PollUntilStopped returned"]
    assert names.index("BeginShutdown") < names.index("PollUntilStopped returned") \
        < names.index("engine destroyed")


def stop_server(port):
    result = websocket_client.exchange(port, ["stop"], wait_close=True)
    assert result.replies == ["stopping"]
    assert result.close_code == 1000


def test_websocket_mode_serves_until_a_client_asks_it_to_stop(quillet):
    with quillet() as run:
        port = run.port()
        assert port > 0
        talk = websocket_client.exchange(port, ["ping", "{\"id\": 1}", b"\x00\x01bin"])
        assert talk.replies == ["ping", "{\"id\": 1}", b"\x00\x01bin"]
        stop_server(port)
        rc, out, err = run.wait()
    assert (rc, err) == (0, b"")
    assert out == f'{{ "port" : {port} }}\n'.encode()
    assert calls(run, MAIN_ROAD) == MAIN_ROAD
    assert_torn_down_in_order(run)
    assert_texts_freed(run)


def test_port_is_accepting_when_the_line_is_written(quillet):
    # The program is frozen right after its port line: the connection is
    # still taken by the listening socket and served once it runs on.
    with quillet() as run:
        port = run.port()
        os.kill(run.program.pid, signal.SIGSTOP)
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        finally:
            os.kill(run.program.pid, signal.SIGCONT)
        assert websocket_client.exchange(port, ["early"], sock=sock).replies == ["early"]
        stop_server(port)
        assert run.wait()[0] == 0


def stalled_client(port):
    """A websocket client that sends messages and reads none of the echoes,
    until the server, blocked writing to it, takes no more of them."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall(f"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n".encode())
    response = b""
    while b"\r\n\r\n" not in response:
        response += sock.recv(4096)
    assert response.startswith(b"HTTP/1.1 101")
    # Masked text frames (a zero mask leaves the text as it is).
    payload = b"f" * 60000
    frame = bytes([0x81, 0x80 | 126]) + len(payload).to_bytes(2, "big") + bytes(4) + payload
    sock.settimeout(2)
    try:
        for _ in range(10000):
            sock.sendall(frame)
    except socket.timeout:
        return sock
    raise AssertionError("the server read every message")


def test_a_stop_ends_the_server_while_a_client_reads_nothing(quillet):
    # The stalled client's echo cannot be written, nor can its close: the
    # stop drops it after a bounded time, so Run returns, AbortOnHang and the
    # teardown run, and the program ends.
    with quillet() as run:
        port = run.port()
        stalled = stalled_client(port)
        try:
            stop_server(port)
            rc, out, err = run.wait()
        finally:
            stalled.close()
    assert (rc, err) == (0, b"")
    assert calls(run, MAIN_ROAD) == MAIN_ROAD
    assert run.names().count("websocket close abandoned") == 1
    assert_torn_down_in_order(run)


def test_bad_peers_do_not_end_the_server(quillet):
    with quillet() as run:
        port = run.port()
        # Not HTTP: the connection is dropped; HTTP without the upgrade: 400.
        for request, answer in ((b"\x16\x03\x01 GARBAGE\r\n\r\n", b""),
                                (b"GET / HTTP/1.1\r\nHost: x\r\n\r\n", b"HTTP/1.1 400")):
            with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
                raw.sendall(request)
                assert raw.recv(4096)[:len(answer)] == answer
        # A message beyond the server's limit closes that connection only.
        big = websocket_client.exchange(port, ["x" * (64 * 1024 + 1)])
        assert big.close_code == 1009
        # Many idle connections at once, then one that talks.
        idle = [socket.create_connection(("127.0.0.1", port), timeout=5) for _ in range(40)]
        for s in idle:
            s.close()
        assert websocket_client.exchange(port, ["still here"]).replies == ["still here"]
        stop_server(port)
        assert run.wait()[:3:2] == (0, b"")


PORT_LINE_UNWRITTEN = "the port line could not be written to standard output: "

# (name, controls, result code in the text, call text, line, port line written,
#  closing calls made, a client has to stop the server); a failure that is no
# failed call has no result code and its text in place of the call text.
FAILURES = [
    ("component manager", {"YV_XPCOM_FAIL": "GetComponentManager"}, "80004005",
     "NS_GetComponentManager( getter_AddRefs( compMan ) )", 92, False, False, False),
    ("instance creation", {"YV_XPCOM_FAIL": "CreateInstanceByContractID:0x80040154"}, "80040154",
     "compMan->CreateInstanceByContractID( YV_DRAVIK_CONTRACTID, NULL, NS_GET_IID( dvIDebugger ), "
     "getter_AddRefs( m_pDebugger ) )", 97, False, False, False),
    ("start with an error text",
     {"YV_XPCOM_FAIL": "StartWebsocketInterface", "YV_XPCOM_START_TEXT": "no websocket today"},
     "80004005", "m_pDebugger->StartWebsocketInterface( PR_FALSE, FetchXpcomString( sErrorMessage ), "
     "getter_AddRefs( pWebsocket ) )", 53, False, True, False),
    ("start with -1", {"YV_XPCOM_FAIL": "StartWebsocketInterface:-1"}, "ffffffff",
     "m_pDebugger->StartWebsocketInterface( PR_FALSE, FetchXpcomString( sErrorMessage ), "
     "getter_AddRefs( pWebsocket ) )", 53, False, True, False),
    ("port", {"YV_XPCOM_FAIL": "GetPort"}, "80004005", "pWebsocket->GetPort( &port )", 62,
     False, True, False),
    ("run", {"YV_XPCOM_FAIL": "Run:0x8000ffff", "YV_XPCOM_RUN_TEXT": "ignored"}, "8000ffff",
     "pWebsocket->Run( FetchXpcomString( sErrorMessage ) )", 67, True, True, False),
    ("abort on hang", {"YV_XPCOM_FAIL": "AbortOnHang"}, "80004005", "m_pDebugger->AbortOnHang()", 77,
     True, True, True),
    ("poll thread", {"YV_XPCOM_FAIL": "PollUntilStopped"}, "80004005",
     "m_pDebugger->PollUntilStopped()", 28, True, True, True),
    # Nobody could learn the port: the line that cannot be written fails.
    ("port line to a full output", {"stdout": "full"}, None, PORT_LINE_UNWRITTEN + "No space left on device",
     None, False, True, False),
    ("port line to a closed output", {"stdout": "closed"}, None, PORT_LINE_UNWRITTEN + "Bad file descriptor",
     None, False, True, False),
]


@pytest.mark.parametrize("name,controls,code,call,line,port_line,closing,stop", FAILURES,
                         ids=[f[0] for f in FAILURES])
def test_failed_calls(quillet, name, controls, code, call, line, port_line, closing, stop):
    with quillet(**controls) as run:
        if port_line:
            port = run.port()
            if stop:
                stop_server(port)
        rc, out, err = run.wait()
    assert (rc, err) == (1, failure_line(code, call, line) if code else f"Failed: {call}\n".encode())
    assert (out != b"") == port_line
    assert bool(calls(run, CLOSING)) == closing
    if closing:
        assert_torn_down_in_order(run, poll_fails=(line == 28))
    else:
        assert "PollUntilStopped" not in run.names()  # no poll thread either
        assert run.names().count("engine destroyed") == run.names().count("engine created")
    # AbortOnHang follows a clean Run only.
    assert ("AbortOnHang" in run.names()) == (line in (77, 28))
    assert_texts_freed(run)


def test_a_starter_gone_before_the_port_line_gets_a_clean_failure(quillet):
    # Nobody reads standard output: the write fails (no SIGPIPE ends the
    # program), the server is never run, and the teardown runs in order.
    with quillet(stdout="closed pipe") as run:
        rc, out, err = run.wait()
    assert (rc, err) == (1, f"Failed: {PORT_LINE_UNWRITTEN}Broken pipe\n".encode())
    assert calls(run, MAIN_ROAD) == ["GetComponentManager", "CreateInstanceByContractID", "engine created",
                                     "ComponentManager released", "StartWebsocketInterface", "GetPort",
                                     "websocket released", *CLOSING, "engine destroyed"]
    assert_torn_down_in_order(run)
    assert_texts_freed(run)


@pytest.mark.parametrize("controls,text", [
    ({"YV_XPCOM_START_TEXT": "the target is busy"}, "the target is busy"),
    ({"YV_XPCOM_RUN_TEXT": "lost the target"}, "lost the target"),
], ids=["start", "run"])
def test_success_with_a_text_fails_with_that_text(quillet, controls, text):
    with quillet(**controls) as run:
        if "YV_XPCOM_RUN_TEXT" in controls:
            stop_server(run.port())
        rc, out, err = run.wait()
    assert (rc, err) == (1, f"Failed: {text}\n".encode())
    assert "AbortOnHang" not in run.names()
    assert_torn_down_in_order(run)
    assert_texts_freed(run)


@pytest.mark.parametrize("controls,text,closing", [
    ({"YV_XPCOM_NO_WEBSOCKET": "1"},
     "StartWebsocketInterface succeeded but handed out no websocket object", True),
    ({"YV_XPCOM_NO_ENGINE": "1"}, "CreateInstanceByContractID succeeded but created no debug engine", False),
], ids=["no websocket object", "no engine"])
def test_success_without_an_object_fails_cleanly(quillet, controls, text, closing):
    with quillet(**controls) as run:
        rc, out, err = run.wait()
    assert (rc, out, err) == (1, b"", f"Failed: {text}\n".encode())
    assert bool(calls(run, CLOSING)) == closing
    if closing:
        assert_torn_down_in_order(run)
    assert "GetPort" not in run.names()


def test_poll_thread_that_cannot_start(quillet):
    with quillet(**thread_refuser(),
                 ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:verify_asan_link_order=0") as run:
        rc, out, err = run.wait()
    assert rc == 1 and out == b""
    assert err.startswith(b"Failed: ") and b"Resource temporarily unavailable" in err
    assert err.count(b"\n") == 1
    # The engine was made and released again, without closing calls.
    assert run.names() == ["GetComponentManager", "CreateInstanceByContractID", "engine created",
                           "ComponentManager released", "engine destroyed"]


@pytest.mark.parametrize("args,controls", [
    (["a", "b c"], {}),
    ([""], {}),
    (["--x", "-", "ü"], {"YV_XPCOM_FAIL": "ExecuteCommandLine,BeginShutdown:-1,FinishShutdown"}),
], ids=["two", "one empty", "engine failures ignored"])
def test_argument_mode_hands_the_command_line_over(quillet, args, controls):
    with quillet(*args, **controls) as run:
        rc, out, err = run.wait()
    assert (rc, out, err) == (0, b"", b"")
    [executed] = [e for e in run.events() if e["event"] == "ExecuteCommandLine"]
    assert executed["first"] == args[0]
    assert int(executed["count"]) == len(args)
    assert [executed[f"arg{i}"] for i in range(len(args))] == args
    assert calls(run, ["ExecuteCommandLine", *CLOSING]) == ["ExecuteCommandLine", *CLOSING]
    assert "StartWebsocketInterface" not in run.names()
    assert_torn_down_in_order(run)


def test_port_not_written_gives_port_zero(quillet):
    with quillet(YV_XPCOM_NO_PORT="1") as run:
        assert run.port() == 0
        stop_server(run.served_port())
        assert run.wait() == (0, b'{ "port" : 0 }\n', b"")


def test_positive_results_are_successes(quillet):
    with quillet(YV_XPCOM_SUCCESS="5") as run:
        stop_server(run.port())
        assert run.wait()[::2] == (0, b"")
    assert calls(run, MAIN_ROAD) == MAIN_ROAD


def test_a_real_listening_failure_reaches_the_starter(quillet):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        busy = taken.getsockname()[1]
        with quillet(YV_XPCOM_WS_PORT=str(busy)) as run:
            rc, out, err = run.wait()
    assert (rc, out) == (1, b"")
    assert err.startswith(b"Failed: xpcom exception (0x80004005): m_pDebugger->StartWebsocketInterface(")
    assert_texts_freed(run)
    assert any(e.get("text", "").startswith(f"cannot listen on 127.0.0.1:{busy}: ")
               for e in run.events() if e["event"] == "text handed out")
