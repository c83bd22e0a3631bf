"""flashhost running flash scripts in its embedded Python, driven by a front
end: the dependency check, the script contract, Python errors, reloading,
cancellation and the largest reply."""
import json
import os
import time

import pytest

from hly_testing import stage
from hly_testing.flash_install import Installation, dependency_paths, library_name, staged_runtime

from conftest import FIXTURE, Commands

NOT_DETECTED = "Python dependencies not detected. "
PYTHON_VERSION = library_name()[len("libpython"):-len(".so")]


def message(command_id, data, level=1):
    return {"data": data, "id": command_id, "level": level, "type": "message"}


def progress(command_id, data, percent):
    return {"data": data, "id": command_id, "percent": percent, "type": "progress"}


def done(command_id):
    return {"id": command_id, "state": "done"}


def datas(replies):
    return [reply["data"] for reply in replies if "type" in reply]


@pytest.mark.parametrize("layout, missing", [
    ("empty base directory", (0, 1, 2)),
    ("library missing", (2,)),
    ("no base directory", (0, 1, 2)),
])
def test_missing_dependencies_are_one_message_of_level_3(tmp_path, host, layout, missing):
    if layout == "empty base directory":
        base = tmp_path / "empty"
        base.mkdir()
        args, base_text = (base,), str(base)
    elif layout == "library missing":
        install = Installation(tmp_path / "install", script=FIXTURE, library=False)
        args, base_text = (install.base,), str(install.base)
    else:
        args, base_text = (), ""
    paths = dependency_paths(base_text)
    expected = NOT_DETECTED + "".join(paths[index] + " not found. " for index in missing)
    fe = host(*args)
    commands = Commands(fe)
    for type_, members in (("load_images", {"images": [{"path": "p"}]}), ("exec_command", {"cmd": "c"})):
        command_id = commands.send(type_, {"mode": "report"}, **members)
        assert fe.replies_until_end(command_id) == [message(command_id, expected, 3), done(command_id)]
    rc, out, _ = fe.terminate()
    assert rc == 0
    assert b"Loading python script at: " not in out


def test_the_interpreter_comes_up_once_the_missing_library_appears(tmp_path, host):
    install = Installation(tmp_path / "install", script=FIXTURE, library=False)
    fe = host(install.base)
    commands = Commands(fe)
    assert datas(commands.run("exec_command", {}, cmd="c"))[0].startswith(NOT_DETECTED)
    (install.bin / library_name()).symlink_to(staged_runtime()[library_name()])
    assert datas(commands.run("exec_command", {}, cmd="c")) == ["'c'|1|str", "shut_down"]
    assert fe.terminate()[0] == 0


def test_load_images_runs_the_script_in_the_embedded_interpreter(install, host):
    fe = host(install.base)
    commands = Commands(fe)
    images = [{"path": "p1", "order": 2}, {"path": "p2"}]
    replies = commands.run("load_images", {"mode": "report", "speed": 4}, images=images)
    assert replies == [
        message("1", f"{PYTHON_VERSION}|{install.home}|"
                     + os.path.normpath(f"{install.home}/bin/python{PYTHON_VERSION}")),
        progress("1", "p1:2", 0),
        progress("1", "p2:0", 1),
        message("1", '{"mode": "report", "speed": 4}', 2),
        message("1", "shut_down"),
        done("1"),
    ]
    assert commands.run("load_images", {"mode": "report"}, images=[]) == [
        message("2", replies[0]["data"]), message("2", '{"mode": "report"}', 2), message("2", "shut_down"), done("2")]
    assert commands.run("exec_command", {"mode": "echo"}, cmd="a\u0000b") == [
        message("3", "'a\\x00b'|3|str"), message("3", "shut_down"), done("3")]
    rc, out, _ = fe.terminate()
    assert rc == 0
    assert out.decode().count(f"Loading python script at: {install.script}\n") == 3
    assert sorted(path.name for path in install.base.iterdir()) == ["FlashPython.py"]


def test_a_negative_percent_is_sent_as_unsigned(install, host):
    fe = host(install.base)
    command_id = Commands(fe).send("load_images", {"mode": "percent", "percent": -1})
    assert fe.recv() == (b'{\n   "data" : "percent",\n   "id" : "1",\n   "percent" : 4294967295,\n'
                         b'   "type" : "progress"\n}\n')
    assert fe.replies_until_end(command_id) == [message(command_id, "shut_down"), done(command_id)]
    assert fe.terminate()[0] == 0


@pytest.mark.parametrize("script, properties, printed", [
    (FIXTURE, {"mode": "raise"}, "before the failure\nboom-load\n"),
    (FIXTURE, {"mode": "exit"}, "leaving by sys.exit\n"),
    (FIXTURE, None, "'NoneType' object is not iterable\n"),
    ("import FlashPythonFramework\n", {}, "module 'FlashPython' has no attribute 'FlashPython'\n"),
    ("class FlashPython:\n    def __init__(self, server): pass\n", {},
     "No to_python (by-value) converter found for C++ type: FlashPythonServer\n"),
])
def test_a_python_error_is_printed_and_the_next_command_works(install, host, script, properties, printed):
    install.write_script(script)
    fe = host(install.base)
    commands = Commands(fe)
    assert commands.run("load_images", properties, images=[{"path": "p"}]) == [done("1")]
    install.write_script(FIXTURE)
    assert datas(commands.run("exec_command", {"mode": "echo"}, cmd="next")) == ["'next'|4|str", "shut_down"]
    rc, out, _ = fe.terminate()
    assert rc == 0
    text = out.decode()
    assert f"Loading python script at: {install.script}\n{printed}" in text
    assert "Traceback" not in text


def test_a_rewritten_script_runs_its_new_code_at_the_next_command(install, host):
    fe = host(install.base)
    commands = Commands(fe)
    assert datas(commands.run("exec_command", {"mode": "generation"}, cmd="")) == ["generation 1", "shut_down"]
    rewritten = FIXTURE.replace("GENERATION = 1", "GENERATION = 2")
    assert len(rewritten) == len(FIXTURE)
    stat = install.script.stat()
    install.write_script(rewritten)
    assert install.script.stat().st_size == stat.st_size
    assert datas(commands.run("exec_command", {"mode": "generation"}, cmd="")) == ["generation 2", "shut_down"]
    assert fe.terminate()[0] == 0


def test_an_interpreter_that_cannot_start_is_reported_at_every_command(tmp_path, host):
    no_library = tmp_path / "empty-home"
    no_library.mkdir()
    install = Installation(tmp_path / "install", script=FIXTURE, home=no_library)
    fe = host(install.base)
    commands = Commands(fe)
    for _ in range(2):
        command_id = commands.send("exec_command", {"mode": "echo"}, cmd="c")
        assert fe.replies_until_end(command_id) == [done(command_id)]
    rc, out, _ = fe.terminate()
    assert rc == 0
    failures = [line for line in out.decode().splitlines() if line.startswith("Python initialisation failed: ")]
    assert len(failures) == 2 and failures[0] == failures[1], out


def test_set_cancel_ends_a_waiting_script(install, host):
    fe = host(install.base)
    commands = Commands(fe)
    load = commands.send("load_images", {"mode": "wait_cancel"})
    assert fe.recv_json() == message(load, "waiting")
    cancel = commands.send("set_cancel")
    replies = fe.replies_until_end(load)
    assert replies[-1] == done(load)
    # The set_cancel's own end is written by an I/O worker and may come after
    # the end of the script it cancelled.
    if done(cancel) not in replies:
        replies += fe.replies_until_end(cancel)
    assert datas(replies) == ["cancelled, next check False", "shut_down"]
    assert fe.terminate()[0] == 0


def test_set_cancel_reaches_the_running_script_with_a_command_queued_behind_it(install, host):
    fe = host(install.base)
    commands = Commands(fe)
    first = commands.send("load_images", {"mode": "wait_cancel"})
    assert fe.recv_json() == message(first, "waiting")
    second = commands.send("exec_command", {"mode": "echo"}, cmd="queued")
    commands.send("set_cancel")
    replies = fe.replies_until_end(first)
    assert "cancelled, next check False" in datas(replies)
    later = fe.replies_until_end(second)
    assert datas(later) == ["'queued'|6|str", "shut_down"]
    assert fe.terminate()[0] == 0


def progress_overhead(command_id, percent):
    """Bytes of a progress reply around its data."""
    return len('{\n   "data" : "",\n   "id" : "%s",\n   "percent" : %d,\n   "type" : "progress"\n}\n'
               % (command_id, percent))


def test_a_reply_of_ten_million_bytes_is_dropped(install, host):
    fe = host(install.base)
    overhead = progress_overhead("1", 1)
    command_id = Commands(fe).send("exec_command", {"mode": "sizes",
                                                    "sizes": [9_999_999 - overhead, 10_000_000 - overhead]})
    header, body = fe.recv_frame()
    assert header == b"09999999" and len(body) == 9_999_999
    assert fe.replies_until_end(command_id) == [progress(command_id, "after", 2), message(command_id, "shut_down"),
                                               done(command_id)]
    assert fe.terminate()[0] == 0


@pytest.mark.skipif(stage.sanitized(), reason="the sanitizer's shadow memory does not fit an address-space limit")
def test_deeply_nested_properties_reach_the_script_in_room_that_follows_the_body(install, host):
    # 3,000 lists nested 600 deep: a body of 3.6 MB, which an indented
    # written form would turn into 3 GB (each level on a line of its own,
    # indented by its depth).  In 1.5 GB of address space the script gets
    # the whole value.
    chain = [[]]
    for _ in range(598):
        chain = [chain]
    properties = {"mode": "report", "deep": [chain] * 3000}
    limit = ("/usr/bin/prlimit", f"--as={1500 * 1000 * 1000}", "--")
    fe = host(install.base, wrapper=limit, timeout=120)
    replies = Commands(fe).run("load_images", properties, images=[])
    assert [(r.get("level"), r.get("state")) for r in replies] == [(1, None), (2, None), (1, None), (None, "done")]
    assert json.loads(replies[1]["data"]) == properties
    assert fe.terminate()[0] == 0


def test_threads_of_a_script_run_on_between_commands(install, host, tmp_path):
    flag = tmp_path / "flag"
    fe = host(install.base)
    commands = Commands(fe)
    assert datas(commands.run("exec_command", {"mode": "background", "flag": str(flag)}, cmd="")) == ["shut_down"]
    for _ in range(500):
        if flag.exists():
            break
        time.sleep(0.02)
    assert flag.read_text() == "written while no command ran"
    assert fe.terminate()[0] == 0


def test_pipelined_commands_report_under_their_own_ids(install, host, tmp_path):
    fe = host(install.base)
    commands = Commands(fe)
    ids = [commands.send("exec_command", {"mode": "tag", "tag": str(n + 1)}, cmd="") for n in range(100)]
    replies = fe.replies_until_end(ids[-1])
    reports = [r for r in replies if "type" in r and r["data"] != "shut_down"]
    assert len(reports) == 200
    assert [r for r in reports if r["id"] != r["data"]] == []
    assert [r["id"] for r in replies if r.get("state")] == ids
    assert fe.terminate()[0] == 0

    # The dependency message of each queued command carries that command's id.
    empty = tmp_path / "empty"
    empty.mkdir()
    fe = host(empty)
    commands = Commands(fe)
    ids = [commands.send("load_images", {}) for _ in range(20)]
    replies = fe.replies_until_end(ids[-1])
    assert [r["id"] for r in replies if r.get("type") == "message"] == ids
    assert fe.terminate()[0] == 0


# A text that is not UTF-8 goes to the script as str with surrogate escapes
# and comes back as the same bytes; the JSON writer then writes such a byte
# as U+FFFD, as for every reply text.
@pytest.mark.parametrize("body, printed, data, percent", [
    (b'{"id": "1", "type": "exec_command", "cmd": "a\xffb", "properties": {"mode": "send_back"}}',
     (b"a\xffb\n", b"bytes:a\xffb\n"), "a\ufffdb", None),
    (b'{"id": "1", "type": "load_images", "images": [{"path": "/img/\xfe.hex", "order": 3}],'
     b' "properties": {"mode": "send_back"}}', (b"/img/\xfe.hex\n",), "/img/\ufffd.hex", 3),
])
def test_text_that_is_not_utf8_can_be_sent_back(install, host, body, printed, data, percent):
    fe = host(install.base)
    fe.send(body)
    replies = fe.replies_until_end("1")
    report = progress("1", data, percent) if percent is not None else message("1", data)
    assert replies == [report, message("1", "shut_down"), done("1")]
    rc, out, _ = fe.terminate()
    assert rc == 0
    for line in printed:
        assert line in out
