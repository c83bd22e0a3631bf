"""flashhost's memory follows what arrives and what the front end reads: a
header alone commits no body buffer, a large body is given back after its
command, and replies to a front end that does not read wait for it."""
import json
import time

import pytest

from hly_testing import stage

from conftest import LOGGING_OFF

MIB = 1024

memory_figures = pytest.mark.skipif(
    stage.sanitized(), reason="the sanitizer's allocator keeps freed memory, so resident figures say nothing")


def wait_until(condition, limit=30.0):
    end = time.monotonic() + limit
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(0.05)
    return True


def settled_memory(fe, bound_kib):
    """Samples the resident memory until it stays within 2 MiB over a second
    (the program waits) or exceeds `bound_kib`; returns the last sample."""
    samples = []
    while True:
        samples.append(fe.memory_kib())
        if samples[-1] > bound_kib:
            return samples[-1]
        if len(samples) >= 20 and max(samples[-20:]) - min(samples[-20:]) < 2 * MIB:
            return samples[-1]
        time.sleep(0.05)


def baseline(fe):
    fe.send('{"id": "b", "type": "set_cancel"}')
    assert fe.recv_json() == {"id": "b", "state": "done"}
    return fe.memory_kib()


@memory_figures
def test_a_header_alone_commits_no_body_buffer(scripted, tmp_path):
    log = tmp_path / "client.log"
    with scripted(env={"YV_DV_ENABLE_LOGGING": None, "PYTHON_SUBPROCESS_LOG_FILE_PATH": str(log)}) as fe:
        before = baseline(fe)
        fe.send_raw(b"99999999" + b"{" * 1000)
        assert wait_until(lambda: "[CLIENT] do_read_body 1: \n" in log.read_text())
        time.sleep(0.2)
        assert fe.memory_kib() - before < 8 * MIB


@memory_figures
def test_a_large_body_is_read_as_it_arrives_and_given_back_after_its_command(scripted):
    with scripted(env=LOGGING_OFF) as fe:
        before = baseline(fe)
        head = '{"id": "big", "type": "exec_command", "properties": {"steps": []}, "cmd": "'
        body = head + "x" * (99_999_999 - len(head) - 2) + '"}'
        assert len(body) == 99_999_999
        fe.send(body)
        del body
        assert fe.replies_until_end("big", timeout=120) == [{"id": "big", "state": "done"}]
        size_kib = 99_999_999 // 1024
        # The body, the parsed document and the command's text: three copies
        # at most.
        assert fe.memory_kib("VmHWM") - before < 3.5 * size_kib
        assert wait_until(lambda: fe.memory_kib() - before < 16 * MIB), fe.memory_kib() - before
        assert fe.terminate()[0] == 0


def flood(count, size):
    return json.dumps({"id": "f", "type": "exec_command", "cmd": "",
                       "properties": {"steps": [["flood", count, size]]}})


@pytest.mark.parametrize("then", ["set_cancel", "terminate"])
def test_replies_wait_for_a_front_end_that_does_not_read(scripted, then):
    count, size = 300, 1_000_000
    with scripted(env=LOGGING_OFF, timeout=120) as fe:
        before = baseline(fe)
        fe.send(flood(count, size))
        # About 8 MiB of replies queued (twice over: bytes and text) and what
        # the socket buffers hold; never the whole flood.
        waiting = settled_memory(fe, before + 100 * MIB)
        if not stage.sanitized():
            assert waiting - before < 64 * MIB
        if then == "terminate":
            fe.send("terminate")
            rc, _, _ = fe.wait()
            assert rc == 0
            return
        fe.send('{"id": "c", "type": "set_cancel"}')
        replies = fe.replies_until_end("f", timeout=120)
        if not any(r.get("id") == "c" for r in replies):
            replies += fe.replies_until_end("c")
        replies.remove({"id": "c", "state": "done"})
        *reports, cancelled, end = replies
        assert end == {"id": "f", "state": "done"}
        # Nothing dropped, in order, and the cancel reached the waiting script.
        assert [(r["percent"], r["data"]) for r in reports] == [
            (k, f"{k}:" + "x" * size) for k in range(len(reports))]
        assert cancelled["data"] == f"cancelled after {len(reports)}"
        assert len(reports) < count
        assert fe.terminate()[0] == 0
