"""flashhost against a front end on 127.0.0.1: start-up, framing, commands,
replies and the ways the process ends."""
import errno
import socket

import pytest

from hly_testing import process, stage
from hly_testing.frontend import FrontEnd, free_port

from conftest import LOGGING_OFF, LOGGING_ON, assert_closed_cleanly, client_lines

DONE_7 = b'{\n   "id" : "7",\n   "state" : "done"\n}\n'
PARSE_FAILED = "Json command parse failed, make sure it is valid json. "


def test_set_cancel_is_answered_by_the_exact_done_frame(tmp_path):
    with FrontEnd(tmp_path, env=LOGGING_OFF) as fe:
        fe.send('{"id": 7, "type": "set_cancel"}')
        assert fe.recv_frame() == (b"00000039", DONE_7)
        rc, out, _ = fe.terminate()
    assert rc == 0
    assert out == b"handle cmd: set cancel flag\n"


def test_unknown_type_and_bad_body_get_error_replies_and_the_next_command_is_served(tmp_path):
    with FrontEnd(tmp_path, env=LOGGING_ON) as fe:
        fe.send('{"id": "a", "type": "erase"}')
        assert fe.recv() == (b'{\n   "data" : "Unknown command type. ",\n   "id" : "a",\n'
                             b'   "state" : "error"\n}\n')
        for body in ("terminate\n", "Terminate", "[1]"):
            fe.send(body)
            reply = fe.recv_json()
            assert reply["id"] == "" and reply["state"] == "error"
        fe.send('{"id": 7, "type": "set_cancel"}')
        assert fe.recv() == DONE_7
        rc, out, _ = fe.terminate()
    text = out.decode()
    assert "!!! Unknown command type. \n" in text
    assert text.count("!!! " + PARSE_FAILED + "\n") == 2
    assert "!!! in Json::Value::resolveReference(): requires objectValue\n" in text
    assert "Exception: Unknown command type. " in client_lines(out)
    assert_closed_cleanly(rc, out)


@pytest.mark.parametrize("id_json, id_text", [("true", "true"), ("1.5", "1.5"), ("0.1", "0.10000000000000001"),
                                              ("null", ""), ('"x y"', "x y"),
                                              ("2.0", "2"), ("1e5", "100000")])
def test_ids_come_back_as_text(tmp_path, id_json, id_text):
    with FrontEnd(tmp_path, env=LOGGING_OFF) as fe:
        fe.send('{"id": %s, "type": "set_cancel"}' % id_json)
        assert fe.recv_json() == {"id": id_text, "state": "done"}
        assert fe.terminate()[0] == 0


@pytest.mark.parametrize("header", [b" 0000012", b"0000a012", b"00000000", b"-0000001", b"+", b"00000\x00012"])
def test_unusable_headers_close_the_connection(tmp_path, header):
    with FrontEnd(tmp_path, env=LOGGING_ON) as fe:
        fe.send_raw(header[:8].ljust(8, b"0") if len(header) < 8 else header)
        fe.expect_end_of_data()
        rc, out, _ = fe.wait()
    lines = client_lines(out)
    assert "do_read_header 2: 0" in lines
    assert lines.index("!!!!!!!!!!!! decode_header failed ") < lines.index("do_read_header CLOSE ")
    assert_closed_cleanly(rc, out)


def test_signed_header_announces_its_length(tmp_path):
    with FrontEnd(tmp_path, env=LOGGING_OFF) as fe:
        fe.send_raw(b"+0000012" + b'{"type":"x"}')
        assert fe.recv_json() == {"data": "Unknown command type. ", "id": "", "state": "error"}
        assert fe.terminate()[0] == 0


def test_terminate_and_peer_close_end_the_process(tmp_path):
    with FrontEnd(tmp_path, env=LOGGING_ON) as fe:
        fe.send_raw(b"00000009terminate")
        fe.expect_end_of_data()
        rc, out, _ = fe.wait()
    assert_closed_cleanly(rc, out)
    lines = client_lines(out)
    assert lines[:2] == [f"arg 0: {stage.bin_path('flashhost')}", f"arg 1: {fe.port}"]
    assert "arg 2: " + str(tmp_path) in lines
    assert "do_read_body 2 received cmd blk: terminate" in lines

    with FrontEnd(env=LOGGING_ON) as fe:
        fe.shutdown_write()
        fe.expect_end_of_data()
        rc, out, _ = fe.wait()
    assert_closed_cleanly(rc, out)
    assert "do_read_header CLOSE " in client_lines(out)


def test_peer_closing_inside_a_body_closes(tmp_path):
    with FrontEnd(tmp_path, env=LOGGING_ON) as fe:
        fe.send_raw(b"00000100{")
        fe.shutdown_write()
        fe.expect_end_of_data()
        rc, out, _ = fe.wait()
    assert "do_read_body CLOSE " in client_lines(out)
    assert_closed_cleanly(rc, out)


def test_no_port_and_unreachable_port_end_with_status_0():
    rc, out, _ = process.run("flashhost", env=LOGGING_ON)
    lines = client_lines(out)
    assert rc == 0
    assert lines[0] == f"arg 0: {stage.bin_path('flashhost')}"
    assert lines[1].startswith("Exception: ") and len(lines) == 2

    rc, out, _ = process.run("flashhost", free_port(), env=LOGGING_ON)
    assert_closed_cleanly(rc, out)

    rc, out, _ = process.run("flashhost", "no-such-service-name", env=LOGGING_ON)
    assert rc == 0
    assert client_lines(out)[-1].startswith("Exception: resolve: ")


def known_services_above_1023():
    """TCP service names that the system resolves to a port above 1023."""
    try:
        with open("/etc/services") as f:
            names = [line.split()[0] for line in f if line.strip() and not line.startswith("#")]
    except OSError:
        return []
    found = []
    for name in names:
        try:
            port = socket.getservbyname(name, "tcp")
        except OSError:
            continue
        if port > 1023:
            found.append((name, port))
    return found


def nothing_listens_on_ipv6_loopback(port):
    """"localhost" may resolve to ::1 first: the port must not lead elsewhere there."""
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.bind(("::1", port))
    except OSError as e:
        return e.errno != errno.EADDRINUSE
    return True


def test_a_service_name_as_the_port_connects_like_its_number(tmp_path):
    for name, port in known_services_above_1023():
        if not nothing_listens_on_ipv6_loopback(port):
            continue
        try:
            fe = FrontEnd(tmp_path, env=LOGGING_ON, listen_port=port, port_text=name)
        except OSError:
            continue  # that port is taken on this machine
        with fe:
            fe.send('{"id": 7, "type": "set_cancel"}')
            assert fe.recv() == DONE_7
            rc, out, _ = fe.terminate()
        assert f"arg 1: {name}" in client_lines(out)
        assert_closed_cleanly(rc, out)
        return
    pytest.skip("no known TCP service above port 1023 is free here")


@pytest.mark.parametrize("value, console", [(None, False), ("0", False), ("-1", True), ("+2", True),
                                            ("yes", False), ("", False), ("99999999999", False)])
def test_console_log_switch(value, console):
    rc, out, err = process.run("flashhost", env={"YV_DV_ENABLE_LOGGING": value,
                                                 "PYTHON_SUBPROCESS_LOG_FILE_PATH": None})
    assert rc == 0, err
    assert bool(client_lines(out)) == console
    assert (b"[CLIENT]" in out) == console


def test_log_file_gets_every_line_also_with_the_console_off(tmp_path):
    log = tmp_path / "client.log"
    log.write_text("earlier\n")
    with FrontEnd(env={"YV_DV_ENABLE_LOGGING": None, "PYTHON_SUBPROCESS_LOG_FILE_PATH": str(log)}) as fe:
        fe.send('{"id": 7, "type": "set_cancel"}')
        assert fe.recv() == DONE_7
        rc, out, _ = fe.terminate()
    assert rc == 0 and b"[CLIENT]" not in out
    lines = log.read_text().splitlines()
    assert lines[0] == "earlier"
    assert lines[1] == f"[CLIENT] arg 0: {stage.bin_path('flashhost')}"
    assert "[CLIENT] do_write 2 00000039" + DONE_7.decode().split("\n")[0] in lines
    assert lines[-1] == "[CLIENT] IO SERVICE STOPPED..."

    rc, out, err = process.run("flashhost", env={"YV_DV_ENABLE_LOGGING": "1", "PYTHON_SUBPROCESS_LOG_FILE_PATH": ""})
    assert rc == 0 and err == b""
    assert client_lines(out)[1].startswith("Exception: ")


@pytest.mark.skipif(stage.sanitized(), reason="the sanitizer's shadow memory does not fit an address-space limit")
def test_body_buffer_that_cannot_be_had_closes(tmp_path):
    # 120 MB of address space runs flashhost but has no room for the largest
    # body a header may announce; the buffer grows as the body arrives.
    limit = ("/usr/bin/prlimit", f"--as={120 * 1000 * 1000}", "--")
    with FrontEnd(tmp_path, env=LOGGING_ON, wrapper=limit) as fe:
        fe.send('{"id": 7, "type": "set_cancel"}')
        assert fe.recv() == DONE_7
        fe.send_raw(b"99999999")
        left = 99_999_999
        try:
            while left:
                part = min(left, 1 << 20)
                fe.send_raw(b"{" * part)
                left -= part
        except (BrokenPipeError, ConnectionResetError):
            pass
        fe.expect_end_of_data()
        rc, out, _ = fe.wait()
    lines = client_lines(out)
    assert lines[lines.index("do_read_header 2: 99999999"):][1:3] == ["do_read_body 1: ", "do_read_body CLOSE "]
    assert_closed_cleanly(rc, out)


def test_replies_leave_without_waiting_for_an_acknowledgement(tmp_path):
    # A small reply held back until the front end acknowledges the one before
    # (Nagle's algorithm) waits for its delayed acknowledgement.
    with FrontEnd(tmp_path, env=LOGGING_OFF) as fe:
        fe.send('{"id": 7, "type": "set_cancel"}')
        assert fe.recv() == DONE_7
        assert fe.program_socket_option(socket.IPPROTO_TCP, socket.TCP_NODELAY) != 0
        assert fe.terminate()[0] == 0
