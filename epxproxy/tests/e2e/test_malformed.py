"""Malformed requests: each gets an error reply, then the end of its
connection, and the driver is never called."""
import struct

import pytest

from hly_testing.epxcalls import command, init, read_mem
from hly_testing.epxclient import ConfigRecord as C, Request


def list_header(count, present):
    return Request().i32(count).raw(bytes(12)).u8(present)


CASES = [
    # (name, payload, exact text or None)
    ("one byte", b"\x2f", None),
    ("id 71", Request(71).payload(), "unknown function id"),
    ("id 65535", Request(0xFFFF).u64(0).payload(), "unknown function id"),
    ("string without its zero", Request(44).raw(b"sleep 0").payload(), None),
    ("handle cut short", Request(36).raw(b"\1\2\3").payload(), None),
    ("read count without the rest", Request(47).u32(3).payload(), None),
    ("write data cut short", Request(67).u32(4).u64(0).u32(0).i32(0).u8(1).i32(1).i32(2).payload(), None),
    ("string array 01 00 with n > 0", Request(57).u32(2).string("t").u8(1).u8(0).u8(0).payload(), None),
    ("string array with too few strings", Request(57).u32(2).string("t").u8(1).u8(1).raw(bytes(16)).string("a").payload(), None),
    ("list: no records for a count", Request(5).u64(0).raw(list_header(2, 0).payload()).string("").u32(0).payload(), None),
    ("list: count beyond the payload", Request(5).u64(0).raw(list_header(0x7FFFFFFF, 1).payload()).payload(), None),
    ("list: count -2", Request(5).u64(0).i32(-2).raw(bytes(12)).u8(1).payload(), None),
    ("list: buffer of size -1",
     Request(5).u64(0).raw(list_header(1, 1).payload()).raw(C(3, "p", 1, 0, -1).image()).string("p").u8(1).raw(b"abc")
     .string("").u32(0).payload(), None),
    ("run options cut short", Request(55).u64(0).i32(0).u8(1).raw(bytes(8)).payload(), None),
    ("symbol info cut short", Request(61).u64(0).u8(1).raw(bytes(23)).payload(), None),
]


@pytest.mark.parametrize("payload,text", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_malformed_request(proxy, payload, text):
    with proxy.connect() as watcher, proxy.connect() as conn:
        watcher.open_driver()
        conn.open_driver()
        before = command(watcher, "calls")
        conn.send(payload)
        if text is not None:
            conn.expect_error(text)
        else:
            reply = conn.recv()
            conn.expect_closed()
            assert reply.endswith(b"\0") and len(reply) > 1 and b"\0" not in reply[:-1], reply
        assert command(watcher, "calls") == before + 1, "the driver was called"


def test_frame_longer_than_the_limit(proxy):
    with proxy.connect() as conn:
        conn.open_driver()
        conn.send_raw(struct.pack("<I", 0xFFFFFFF0) + b"\0\0")
        reply = conn.recv()
        conn.expect_closed()
        assert reply.endswith(b"\0") and len(reply) > 1


def test_extra_bytes_are_answered_then_fail_the_next_request(proxy):
    with proxy.connect() as conn:
        conn.open_driver()
        assert conn.call(Request(1).string("EPX_HALT").raw(b"junk")) == b"\0"
        # The next request is never read: its reply is the error alone.
        conn.send(Request(0))
        conn.expect_error("Failed to fetch all arguments from previous call")


def test_error_reply_reaches_a_client_that_sent_ahead(proxy):
    """The client sent further requests before reading its replies, so the
    error reply (and the large replies before it) are still on their way when
    the session ends; they arrive whole and the connection ends without a
    reset."""
    with proxy.connect() as conn:
        conn.open_driver()
        h = init(conn)
        big = read_mem(65536, h, 0, 0).payload()
        frames = [big] * 24 + [Request(71).payload()] + [Request(0).payload()] * 2000
        conn.send_raw(b"".join(struct.pack("<I", len(p)) + p for p in frames))
        for _ in range(24):
            assert len(conn.recv()) == 1 + 4 * 65536 + 4
        conn.expect_error("unknown function id")
