"""EPX_CONFIG and EPX_SETUP_PROPERTIES: configuration lists both ways, the
installation paths in their values rewritten before the driver sees them."""
import os
import struct

import pytest

from hly_testing.epxcalls import command, echo, init
from hly_testing.epxclient import ConfigRecord as C, Reply, Request
from hly_testing import stage

CLIENT_PATH = "X:\\Other\\hly_base\\cfg\\a.xml"


def root():
    return os.path.realpath(stage.stage_dir() / "hly_base") + "/"


def config(conn, h, records, text="keep", code=0xC0DE0005):
    """Sends EPX_CONFIG; returns (the list in the reply, the result)."""
    reply = Reply(conn.call(Request(5).u64(h).config_list(records).string(text).u32(code)))
    records, result = reply.config_list(), reply.i32()
    reply.end()
    return records, result


def text_of(buffer):
    return buffer.split(b"\0", 1)[0].decode()


def test_every_record_type_round_trips(session):
    h = init(session)
    roomy = CLIENT_PATH.encode() + b"\0" * 200
    records = [
        C.text_list("list", -1, ["a", "bc"], 77),
        C.text(1, "one", 2, "plain text"),
        C.buffer(1, "bytes", 3, b"\x00\x01\xfe\xff", count=2),
        C.numbers("nums", 4, 5, -6, 7, -8),
        C.buffer(3, "path", 5, roomy),
        C.buffer(5, "path5", 6, roomy, extra="extra five"),
        C.buffer(8, "path8", 7, None, extra="no buffer"),
        C.text(6, "six", 8, "t6"),
        C.buffer(9, "nine", 9, b"\x09", count=0),
        C.text(10, "ten", 10, "t10"),
    ]
    back, result = config(session, h, records)
    assert result == len(records)
    expected = os.path.join(root(), "cfg/a.xml")
    for sent, got in zip(records, back):
        if sent.type in (3, 5):
            # Rewritten in place: the record keeps its size.
            assert (got.type, got.name, got.id, got.size) == (sent.type, sent.name, sent.id, sent.size)
            assert text_of(got.value) == expected
            assert got.extra == sent.extra
        else:
            assert got.as_tuple() == sent.as_tuple()
    seen = echo(session, h)
    assert f'{{3,"path",5,2,{len(roomy)},"{expected}"}}' in seen
    assert '{8,"path8",7,2,0,null,"no buffer"}' in seen
    assert '{0,"list",-1,2,0,["a","bc"],77}' in seen


def test_a_rewritten_path_longer_than_its_buffer_gets_a_buffer_of_its_own(session):
    h = init(session)
    tight = CLIENT_PATH.encode() + b"\0"
    back, _ = config(session, h, [C.buffer(3, "p", 1, tight)])
    expected = root() + "cfg/a.xml"
    assert len(expected) + 1 > len(tight)
    assert back[0].size == len(expected) + 1
    assert back[0].value == expected.encode() + b"\0"
    assert f'"{expected}"' in echo(session, h)


@pytest.mark.parametrize("records,reply_head", [
    (None, b"\xff\xff\xff\xff"),
    ([], struct.pack("<i", 0) + bytes(12) + b"\0"),
])
def test_null_and_empty_lists(session, records, reply_head):
    h = init(session)
    payload = session.call(Request(5).u64(h).config_list(records).string("keep").u32(0))
    assert payload == reply_head + struct.pack("<i", 0)
    assert echo(session, h).startswith(f"EPX_CONFIG(0x{h:016X},{'{nolist}' if records is None else '{0:[null]}'},")


def test_the_driver_may_replace_the_list(session):
    h = init(session)
    back, result = config(session, h, [C.numbers("n", 1, 1, 2, 3, 4)], text="replace")
    assert result == 1
    assert [r.as_tuple() for r in back] == [
        (0, "names", 10, 2, 0, ["alpha", "beta"], 7),
        (1, "label", 11, 1, 0, "one", None),
        (2, "numbers", 12, 1, 2, (3, 4), None),
        (3, "path", 13, 0, 42, b"C:\\suite\\hly_base\\common\\targetdb\\sim.xml\0", None),
        (5, "file", 14, 0, 4, b"\x01\x02\x03\x04", "extra"),
    ]
    back, _ = config(session, h, [], text="null")
    assert back is None


@pytest.mark.parametrize("records,text,expected", [
    ([C(7, "bad", 1)], "keep", "Unsupported EPX_CONFIG_PARAM field type"),
    ([C(-1, "bad", 1)], "keep", "Unsupported EPX_CONFIG_PARAM field type"),
    ([C(11, "bad", 1)], "keep", "Unsupported EPX_CONFIG_PARAM field type"),
])
def test_unsupported_types_are_refused_before_the_driver(proxy, records, text, expected):
    with proxy.connect() as watcher, proxy.connect() as conn:
        watcher.open_driver()
        conn.open_driver()
        before = command(watcher, "calls")
        q = Request(5).u64(0).i32(len(records)).raw(bytes(12)).u8(1)
        for r in records:
            q.raw(r.image())
        for r in records:
            q.string(r.name)
        conn.send(q.string(text).u32(0))
        conn.expect_error(expected)
        assert command(watcher, "calls") == before + 1


def test_a_driver_list_that_cannot_be_sent_ends_the_session(session):
    h = init(session)
    session.send(Request(5).u64(h).config_list([]).string("bad").u32(0))
    session.expect_error("Unsupported EPX_CONFIG_PARAM field type")


def test_properties_values_are_rewritten(session):
    h = init(session)
    values = ["plain", "C:\\Suite\\hly_base\\common\\targetdb\\x.xml", "no\\marker"]
    q = Request(57).u32(3).string("target").string_array(["k1", "k2", "k3"]).string_array(values)
    assert session.call(q) == struct.pack("<i", 3)
    expected = ["plain", root() + "common/targetdb/x.xml", "no\\marker"]
    assert echo(session, h) == 'EPX_SETUP_PROPERTIES("target",["k1","k2","k3"],[{}],3)'.format(
        ",".join(f'"{v}"' for v in expected))
    for i, v in enumerate(expected):
        assert session.call(Request(27).u64(h).i32(i)) == v.encode() + b"\0"


def test_properties_without_items(session):
    h = init(session)
    assert session.call(Request(57).u32(0).string("t").string_array(None).string_array([])) == struct.pack("<i", 0)
    assert echo(session, h) == 'EPX_SETUP_PROPERTIES("t",null,null,0)'


def test_properties_with_a_negative_count(session):
    session.send(Request(57).u32(0xFFFFFFFF).string("t").string_array(None).string_array(None))
    payload = session.recv()
    session.expect_closed()
    assert payload.endswith(b"\0") and b"negative" in payload
