"""Memory through the proxy: words written are read back byte for byte; the
count comes first on the wire and fourth for the driver; empty and absent
arrays; counts beyond the proxy's limits end only the session that sent them."""
import random
import struct
import time

import pytest

from hly_testing import stage
from hly_testing.epxcalls import command, echo, init, read_mem, words_reply, write_mem
from hly_testing.epxclient import Reply, Request

LIMIT_TEXT = "Element count 2147483647 of {what} above the limit of 16777216"


def test_round_trip(session):
    h = init(session)
    words = [1, -2, 0x7FFFFFFF, -0x80000000]
    assert session.call(write_mem(4, h, 0, 16, words)) == struct.pack("<i", 0)
    assert session.call(read_mem(4, h, 0, 16)) == words_reply(words)
    assert echo(session, h) == f"EPX_READMEM(0x{h:016X},0,16,4,out)"
    # Three words from the middle.
    assert session.call(read_mem(3, h, 0, 17)) == words_reply(words[1:])


def test_large_round_trip(session):
    h = init(session)
    rng = random.Random(7)
    words = [rng.randrange(-2**31, 2**31) for _ in range(65536)]
    assert session.call(write_mem(65536, h, 3, 0, words)) == struct.pack("<i", 0)
    assert session.call(read_mem(65536, h, 3, 0)) == words_reply(words)


def test_zero_words(session):
    h = init(session)
    # The driver receives a null array and the reply is the byte 0 and the result.
    assert session.call(read_mem(0, h, 0, 0)) == b"\0\0\0\0\0"
    assert echo(session, h) == f"EPX_READMEM(0x{h:016X},0,0,0,null)"
    stat = Request(49).u32(0).u64(h).u32(0).i32(0).u32(0).string("").u32(0).i32(0).i32(0)
    assert session.call(stat) == b"\0\0" + struct.pack("<i", 0)
    assert echo(session, h) == f'EPX_READMEM_WITH_STAT(0x{h:016X},0,0,0,0,"",0,0,null,0,null)'
    ex = Request(48).u32(0).u64(h).u32(0).i32(0).u32(0).string("").u32(0)
    assert session.call(ex) == b"\0" + struct.pack("<i", 0)
    assert echo(session, h) == f'EPX_READMEM_EX(0x{h:016X},0,0,0,0,"",0,null)'
    # A write with status of 0 words and no data: a null status array, sent as the byte 0.
    write_stat = Request(69).u32(0).u64(h).u32(0).i32(0).u32(0).string("").u32(0).i32(0).flag(0).i32(0)
    assert session.call(write_stat) == b"\0" + struct.pack("<i", 0)
    assert echo(session, h) == f'EPX_WRITEMEM_WITH_STAT(0x{h:016X},0,0,0,0,"",0,0,null,0,null)'
    # A write of 0 words with its flag set passes an empty array.
    assert session.call(write_mem(0, h, 0, 0, [])) == struct.pack("<i", 0)
    assert echo(session, h) == f"EPX_WRITEMEM(0x{h:016X},0,0,0,[])"


def test_write_without_data_passes_null(session):
    h = init(session)
    assert session.call(write_mem(3, h, 0, 0, None)) == struct.pack("<i", -3)
    assert echo(session, h) == f"EPX_WRITEMEM(0x{h:016X},0,0,3,null)"
    ex = Request(68).u32(2).u64(h).u32(0).i32(0).u32(1).string("x").u32(2).flag(0)
    assert session.call(ex) == struct.pack("<i", -3)
    assert echo(session, h) == f'EPX_WRITEMEM_EX(0x{h:016X},0,0,2,1,"x",2,null)'
    # Without data the count reaches the driver unchecked.
    assert session.call(write_mem(0x7FFFFFFF, h, 0, 0, None)) == struct.pack("<i", -2)


def test_status_arrays(session):
    h = init(session)
    session.call(write_mem(2, h, 1, 40, [5, 6]))
    reply = Reply(session.call(Request(49).u32(2).u64(h).u32(1).i32(40).u32(0).string("").u32(0).i32(0).i32(0)))
    assert reply.words(2) == [5, 6]
    assert reply.pairs(2) == [(1, 40), (1, 41)]
    assert reply.i32() == 0
    reply.end()
    write = Request(69).u32(2).u64(h).u32(1).i32(50).u32(0).string("").u32(0).i32(0).flag(1).i32(8).i32(9).i32(0)
    reply = Reply(session.call(write))
    assert reply.pairs(2) == [(1, 50), (1, 51)] and reply.i32() == 0
    reply.end()
    assert session.call(read_mem(2, h, 1, 50)) == words_reply([8, 9])


def test_counts_above_the_limit_end_only_their_session(proxy):
    with proxy.connect() as other:
        other.open_driver()
        h_other = init(other)
        cases = [
            (read_mem(0x7FFFFFFF, 0, 0, 0), "the data array"),
            (Request(69).u32(0x7FFFFFFF).u64(0).u32(0).i32(0).u32(0).string("").u32(0).i32(0).flag(0).i32(0),
             "the status array"),
        ]
        for request, what in cases:
            with proxy.connect() as conn:
                conn.open_driver()
                before = command(other, "calls")
                conn.send(request)
                conn.expect_error(LIMIT_TEXT.format(what=what))
                assert command(other, "calls") == before + 1, "the driver was called"
        # A write whose data would not fit the payload is refused by its bounds.
        with proxy.connect() as conn:
            conn.open_driver()
            conn.send(write_mem(4, 0, 0, 0, [1, 2]).payload()[:-4])
            reply = conn.recv()
            conn.expect_closed()
            assert reply.endswith(b"\0") and len(reply) > 1
        assert other.call(read_mem(1, h_other, 0, 0)) == words_reply([0])


def resident_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError("no VmRSS")


@pytest.mark.skipif(stage.sanitized(), reason="the address sanitizer keeps freed memory in quarantine")
def test_an_idle_session_gives_its_large_buffers_back(proxy):
    """After a 64 MiB request and a 64 MiB reply the session waits for its
    next request without holding either."""
    with proxy.connect() as conn:
        conn.open_driver()
        h = init(conn)
        before = resident_kib(proxy.pid)
        n = 16 * 1024 * 1024
        request = Request(67).u32(n).u64(h).u32(0).i32(0).flag(1).raw(bytes(4 * n))
        assert conn.call(request) == struct.pack("<i", -2)  # beyond the target's page
        reply = conn.call(read_mem(n, h, 0, 0))
        assert len(reply) == 1 + 4 * n + 4
        del request, reply
        grown = 0
        for _ in range(100):
            grown = resident_kib(proxy.pid) - before
            if grown < 8 * 1024:
                break
            time.sleep(0.05)
        assert grown < 8 * 1024, f"the idle session holds {grown} KiB more than before"
        assert conn.call(read_mem(1, h, 0, 0)) == words_reply([0])
