"""Script commands run on one script thread while the I/O keeps going: the
test build's script commands run the steps of their "properties" (see
ScriptedBridge.cpp) through the same callbacks a flash script uses."""
import json

from conftest import LOGGING_OFF, assert_closed_cleanly, client_lines


def load(command_id, *steps, images=()):
    return json.dumps({"id": command_id, "type": "load_images", "images": list(images),
                       "properties": {"steps": list(steps)}})


def exec_command(command_id, cmd, *steps):
    return json.dumps({"id": command_id, "type": "exec_command", "cmd": cmd, "properties": {"steps": list(steps)}})


SET_CANCEL = '{"id": "c", "type": "set_cancel"}'


def replies_until_ends(fe, *command_ids):
    """Replies up to the ends of all the given commands. The end of a
    set_cancel is written by an I/O worker and may come after the end of a
    script it cancelled, so a test waiting for one end must read on."""
    replies = []
    for command_id in command_ids:
        if not any(r.get("id") == command_id and r.get("state") for r in replies):
            replies += fe.replies_until_end(command_id)
    return replies


def summary(replies):
    """(id, what) per reply: the state of an end, else the data."""
    return [(r["id"], r.get("state") or r["data"]) for r in replies]


def test_script_reports_then_done(scripted):
    with scripted(env=LOGGING_OFF) as fe:
        fe.send(load(1, ["images"], ["progress", "half", 50], ["base_dir"], ["progress", "odd", -1],
                     images=[{"path": "a.hex", "order": 2}, {"path": "b.hex"}]))
        replies = fe.replies_until_end(1)
        fe.send(exec_command(2, "erase all", ["cmd"]))
        replies += fe.replies_until_end(2)
        rc, out, _ = fe.terminate()
    assert rc == 0
    assert summary(replies) == [("1", "a.hex:2"), ("1", "b.hex:0"), ("1", "half"), ("1", f"base:{fe.host.argv[2]}"),
                                ("1", "odd"), ("1", "done"), ("2", "cmd:erase all"), ("2", "done")]
    assert replies[2] == {"data": "half", "id": "1", "percent": 50, "type": "progress"}
    assert replies[4]["percent"] == 4294967295


def test_set_cancel_is_read_while_a_script_runs(scripted):
    with scripted(env=LOGGING_OFF) as fe:
        fe.send(load("A", ["wait_cancel", 20], ["check_cancel"]))
        fe.send(SET_CANCEL)
        replies = replies_until_ends(fe, "A", "c")
        rc, out, _ = fe.terminate()
    assert rc == 0
    got = summary(replies)
    got.remove(("c", "done"))
    # The set_cancel leaves the callbacks with the running script.
    assert got == [("A", "cancelled"), ("A", "cancel: false"), ("A", "done")]
    assert b"handle cmd: set cancel flag\n" in out


def test_queued_script_reports_under_its_own_id_and_runs_after(scripted):
    with scripted(env=LOGGING_OFF) as fe:
        fe.send(load("A", ["wait_cancel", 20], ["progress", "a-late", 1]))
        fe.send(load("B", ["message", "b-runs", 1]))
        # Neither the waiting command nor the running script holds up the I/O;
        # the cancel reaches the script that runs.
        fe.send(SET_CANCEL)
        replies = replies_until_ends(fe, "B", "c")
        rc, _, _ = fe.terminate()
    assert rc == 0
    got = summary(replies)
    got.remove(("c", "done"))
    # Each script's reports carry its own command's id; B runs once A has ended.
    assert got == [("A", "cancelled"), ("A", "a-late"), ("A", "done"), ("B", "b-runs"), ("B", "done")]


def test_commands_ending_while_a_script_runs_leave_its_callbacks_sound(scripted, tmp_path):
    flag = tmp_path / "go"
    with scripted(env=LOGGING_OFF) as fe:
        fe.send(load("A", ["wait_file", str(flag), 20], ["progress", "after", 1], ["check_cancel"]))
        fe.send('{"id": "x", "type": "unknown"}')
        fe.send("not json")
        fe.send(SET_CANCEL)
        early = [fe.recv_json() for _ in range(3)]
        flag.touch()
        replies = fe.replies_until_end("A")
        rc, out, _ = fe.terminate()
    assert rc == 0
    assert sorted(summary(early)) == [("", "error"), ("c", "done"), ("x", "error")]
    assert summary(replies) == [("A", "after"), ("A", "cancel: true"), ("A", "done")]


def test_failing_script_gets_error_and_the_next_command_runs(scripted):
    with scripted() as fe:
        fe.send(exec_command("f", "x", ["message", "before", 2], ["fail", "flash failed"]))
        replies = fe.replies_until_end("f")
        fe.send(exec_command("g", "y", ["cmd"]))
        replies += fe.replies_until_end("g")
        rc, out, _ = fe.terminate()
    assert summary(replies) == [("f", "before"), ("f", "error"), ("g", "cmd:y"), ("g", "done")]
    assert replies[1]["data"] == "flash failed"
    assert b"!!! flash failed\n" in out
    assert "Exception: flash failed" in client_lines(out)
    assert_closed_cleanly(rc, out)


def test_terminate_while_a_script_runs_lets_it_finish_and_drops_queued_jobs(scripted, tmp_path):
    flag = tmp_path / "go"
    with scripted() as fe:
        fe.send(load("A", ["message", "started", 1], ["wait_file", str(flag), 20], ["message", "finished", 1]))
        assert fe.recv_json()["data"] == "started"
        fe.send(load("B", ["message", "never", 1]))
        fe.send("terminate")
        fe.expect_end_of_data()
        flag.touch()
        rc, out, _ = fe.wait()
    assert_closed_cleanly(rc, out)
    # The running script finished: its last reply and its done were logged
    # after the close and never written; the queued command never ran.
    log = out.decode()
    stopped = log.index("[CLIENT] IO SERVICE STOPPED...")
    finished = log.index('[CLIENT] deliver message: 00000081{\n   "data" : "finished",\n   "id" : "A",')
    done = log.index('[CLIENT] deliver message: 00000039{\n   "id" : "A",\n   "state" : "done"')
    assert stopped < finished < done
    assert '"data" : "never"' not in log
    assert "[CLIENT] do_write 1 00000081" not in log


def test_reply_size_limit(scripted, tmp_path):
    log = tmp_path / "client.log"
    with scripted(env={"YV_DV_ENABLE_LOGGING": None, "PYTHON_SUBPROCESS_LOG_FILE_PATH": str(log)}) as fe:
        fe.send(exec_command("1", "x", ["big_message", 9999999, 1], ["big_message", 10000000, 1],
                             ["message", "after", 1]))
        header, body = fe.recv_frame()
        assert header == b"09999999" and len(body) == 9999999
        assert json.loads(body)["level"] == 1
        replies = fe.replies_until_end("1")
        assert fe.terminate()[0] == 0
    assert summary(replies) == [("1", "after"), ("1", "done")]
    with open(log, errors="replace") as f:
        assert sum(1 for line in f if "reply dropped, body of 10000000 bytes is too large to send" in line) == 1
