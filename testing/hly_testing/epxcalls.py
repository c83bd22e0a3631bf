"""Request builders for the calls that several suites make."""
import struct

from .epxclient import Reply, Request


def init(conn, program=""):
    """EPX_INIT: a new target; returns its handle."""
    reply = Reply(conn.call(Request(37).i32(0).string(program).u32(0).string("").u32(0).i32(0).i32(0)))
    handle, result = reply.u64(), reply.i32()
    reply.end()
    assert result == 0
    return handle


def echo(conn, handle=0):
    """The driver's echo of this session's previous call (EPX_GETERRSTR)."""
    return conn.call(Request(10).u64(handle))[:-1].decode()


def command(conn, text):
    """EPX_PROCESS_MCL_COMMAND; returns its result."""
    return struct.unpack("<i", conn.call(Request(44).string(text)))[0]


def read_mem(n, handle, page, address):
    return Request(47).u32(n).u64(handle).u32(page).i32(address)


def write_mem(n, handle, page, address, words):
    q = Request(67).u32(n).u64(handle).u32(page).i32(address).flag(words is not None)
    for w in words or ():
        q.i32(w)
    return q


def words_reply(words, result=0):
    """The bytes of a read reply: present flag, the words, the result."""
    if not words:
        return b"\0" + struct.pack("<i", result)
    return b"\1" + struct.pack(f"<{len(words)}i", *words) + struct.pack("<i", result)
