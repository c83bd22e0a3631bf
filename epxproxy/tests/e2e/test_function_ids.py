"""One row per function id 2 to 70, all in one session against the simulated
driver: distinctive argument values go out in wire order; the reply must have
exactly the id's layout and the expected values; and the driver's echo of the
call (fetched with EPX_GETERRSTR, id 10, which reports the calling thread's
previous call) must show the arguments in the driver's order.

The rows run in id order on one target, so each expectation follows from the
rows before it (the target runs from id 35 on, which is why STEP and WRITEREG
answer "target is running", -4)."""
import os
import re
import struct

import pytest

from hly_testing.epxcalls import command, echo, init
from hly_testing.epxclient import Reply, Request, client_driver_path
from hly_testing import stage

BASE = 0x5EED000000000000
SERIAL = 1  # the session's first target is the process's first
H = BASE | SERIAL
HX = f"0x{H:016X}"
NO_BREAKPOINT = "no breakpoint at page 2 address 4660"
CLEARBP_ECHO = f"EPX_CLEARBP({HX},2,4660,-9)"


def sig(fid, arg=0):
    """The simulated driver's result for its plain getters."""
    return (fid << 16 | (SERIAL & 0xFF) << 8 | (arg & 0xFF)) & 0xFFFFFFFF


def signed(v):
    return struct.unpack("<i", struct.pack("<I", v & 0xFFFFFFFF))[0]


def driver_dir():
    return os.path.realpath(stage.stage_dir() / "hly_base") + "/emulation/drivers"


def install_root():
    return os.path.realpath(stage.stage_dir() / "hly_base") + "/"


# Reply field checkers: each reads one field and compares it.
def I(v):
    return lambda r: r.i32() == v or f"i32 {v}"


def U(v):
    return lambda r: r.u32() == v or f"u32 {v}"


def T(v):
    return lambda r: (lambda got: got == v or f"text {v!r}, got {got!r}")(r.string())


def HANDLE(v):
    return lambda r: (lambda got: got == v or f"handle {v:#x}, got {got:#x}")(r.u64())


def WORDS(n, v):
    return lambda r: (lambda got: got == v or f"words {v}, got {got}")(r.words(n))


def PAIRS(n, v):
    return lambda r: (lambda got: got == v or f"pairs {v}, got {got}")(r.pairs(n))


def RAW(v):
    return lambda r: (lambda got: got == v or f"bytes {v!r}, got {got!r}")(r.take(len(v)))


def BUF(v):
    return lambda r: (lambda got: got == v or f"buffer {v!r}, got {got!r}")(r.optional(len(v)))


def NULL_LIST():
    return lambda r: r.config_list() is None or "the null list"


def padded(text, size):
    return text.encode()[:size - 1].ljust(size, b"\0")


EXEC_ENTRIES = struct.pack("<QQ", 0xE000000000000000 | SERIAL << 16, 0xE000000000000000 | SERIAL << 16 | 1)
PIPELINE = bytes((i + SERIAL) & 0xFF for i in range(376))
SYMBOL = bytes(range(24))
CWD = ' cwd="{dir}"'

# (id, request fields after the id, reply layout with its length, the driver's echo)
ROWS = [
    (2, lambda q: q.u64(H).u32(3).i32(-200).i32(50).i32(7), [I(1)], 4, f"EPX_ADD_MEMMAP({HX},3,-200,50,7)"),
    (3, lambda q: q.u64(H).u32(2).i32(0x1234).i32(-9), [I(-5)], 4, CLEARBP_ECHO),
    (4, lambda q: q.u64(H).u32(3).i32(-200), [I(1)], 4, f"EPX_CLEAR_MEMMAP({HX},3,-200)"),
    (5, lambda q: q.u64(H).config_list(None).string("keep").u32(0xC0DE0005), [NULL_LIST(), I(0)], 8,
     f'EPX_CONFIG({HX},{{nolist}},"keep",0xC0DE0005)'),
    (6, lambda q: q.u64(H).u32(0xAB), [I(sig(6, 0xAB))], 4, f"EPX_DSPEVENT({HX},0x000000AB)"),
    (7, lambda q: q.u64(H).u32(0x12345678).flag(1).i32(-3).string("evt"), [I(sig(7, 0x78))], 4,
     f'EPX_DSPEVENT2({HX},0x12345678,{{-3,"evt"}})'),
    (8, lambda q: q.u64(H).i32(1), [I(0)], 4, f"EPX_ENABLE_GLOBAL_BKPTS({HX},1)"),
    (9, lambda q: q.u64(H), [I(sig(9))], 4, f"EPX_GETCAPABILITIES({HX})"),
    # GETERRSTR answers with the echo of the previous call and leaves it.
    (10, lambda q: q.u64(H), [T(f"EPX_GETCAPABILITIES({HX})")], len(f"EPX_GETCAPABILITIES({HX})") + 1,
     f"EPX_GETCAPABILITIES({HX})"),
    (11, lambda q: q.u64(H), [U(0xFFFFFFFB), U(3), U(SERIAL), T(NO_BREAKPOINT)], 12 + len(NO_BREAKPOINT) + 1,
     f"EPX_GETERRSTR_EX({HX},out,out,out)"),
    (12, lambda q: q.u64(H), [U(0xFFFFFFFB), U(3), U(SERIAL), T(CLEARBP_ECHO), T(NO_BREAKPOINT)],
     12 + len(CLEARBP_ECHO) + 1 + len(NO_BREAKPOINT) + 1, f"EPX_GETERRSTR_EX2({HX},out,out,out,out)"),
    # The second size is capped at the proxy's 1024-byte buffer.
    (13, lambda q: q.u64(H).u32(20).u32(5000),
     [I(-5), U(3), U(SERIAL), U(20), U(1024), U(len(NO_BREAKPOINT)), U(len(CLEARBP_ECHO)),
      BUF(padded(NO_BREAKPOINT, 20).ljust(64, b"\0")), BUF(padded(CLEARBP_ECHO, 1024)), I(-5)],
     28 + 65 + 1025 + 4, f"EPX_GETERRSTR_EX3({HX},out,out,out,out,out,out,out,out,20,out,1024)"),
    (14, lambda q: q.u64(H), [I(sig(14))], 4, f"EPX_GETPROCTYPE({HX})"),
    (15, lambda q: q.u64(H), [I(sig(15))], 4, f"EPX_GETREV({HX})"),
    (16, lambda q: q.u64(H).string("WORDS_PER_PAGE"), [U(65536), I(0)], 8,
     f'EPX_GET_CONTEXT_CONST({HX},"WORDS_PER_PAGE",out)'),
    (17, lambda q: q.u64(H), [U(2), BUF(EXEC_ENTRIES), I(0)], 4 + 17 + 4, f"EPX_GET_EXEC_PACKET_INFO({HX},{{0,block}})"),
    (18, lambda q: q.u64(H).i32(0x3C), [U(sig(18, 0x3C))], 4, f"EPX_GET_EXT_CAPABILITIES({HX},60)"),
    (19, lambda q: q.u64(H).i32(4), [T(f"EPX_GET_HBP_TYPE_NAME:{SERIAL}:4")], 26, f"EPX_GET_HBP_TYPE_NAME({HX},4)"),
    (20, lambda q: q.u64(H), [U(sig(20))], 4, f"EPX_GET_NUM_PHASE({HX})"),
    (21, lambda q: q.u64(H), [U(sig(21))], 4, f"EPX_GET_NUM_PIN({HX})"),
    (22, lambda q: q.u64(H), [U(0)], 4, f"EPX_GET_NUM_SYMBOL_INFO({HX})"),
    (23, lambda q: q.u64(H).i32(-2), [T(f"EPX_GET_PHASE_NAME:{SERIAL}:-2")], 24, f"EPX_GET_PHASE_NAME({HX},-2)"),
    (24, lambda q: q.u64(H).i32(0x105), [U(sig(24, 0x05))], 4, f"EPX_GET_PIN_FILE({HX},261)"),
    (25, lambda q: q.u64(H).i32(9), [T(f"EPX_GET_PIN_NAME:{SERIAL}:9")], 21, f"EPX_GET_PIN_NAME({HX},9)"),
    (26, lambda q: q.u64(H), [RAW(PIPELINE), U(sig(26))], 380, f"EPX_GET_PIPELINE_INFO({HX},out)"),
    # No property is set yet: the driver returns null, sent as an empty text.
    (27, lambda q: q.u64(H).i32(0), [T("")], 1, f"EPX_GET_PORT_FILE({HX},0)"),
    (28, lambda q: q.u64(H), [U(sig(28))], 4, f"EPX_GET_PROC_ID({HX})"),
    (29, lambda q: q.u64(H), [U(sig(29))], 4, f"EPX_GET_PROC_MINOR_ID({HX})"),
    (30, lambda q: q.u64(H).i32(77), [T(f"EPX_GET_PROFILE_TYPE_NAME:{SERIAL}:77")], 31,
     f"EPX_GET_PROFILE_TYPE_NAME({HX},77)"),
    # The collector handle the driver wrote is not sent.
    (31, lambda q: q.u64(H), [I(0)], 4, f"EPX_GET_PROF_COLLECTOR_HANDLE({HX},out)"),
    (32, lambda q: q.u64(H), [U(0)], 4, f"EPX_GET_SIM_MODE({HX})"),
    (33, lambda q: q.u64(H).u32(5), [T("")], 1, f"EPX_GET_SYMBOL_INFO({HX},5)"),
    (34, lambda q: q.u64(H).i32(-1), [U(sig(34, 0xFF))], 4, f"EPX_GET_TARGET_PROPERTIES({HX},-1)"),
    (35, lambda q: q.u64(H), [I(0)], 4, f"EPX_GLOBALSTART({HX})"),
    (36, lambda q: q.u64(H).i32(3), [I(0)], 4, f"EPX_HALT({HX},3)"),
    (37, lambda q: q.i32(-1).string("prog37").u32(0x80000000).string("opt").u32(7).i32(-8).i32(9),
     [HANDLE(BASE | 2), I(0)], 12, 'EPX_INIT(-1,"prog37",2147483648,"opt",7,-8,9,out)' + CWD),
    (38, lambda q: q.i32(1).string("p38").u32(2).string("").u32(3).i32(4).i32(5).u64(0x0102030405060708),
     [HANDLE(BASE | 3), I(0)], 12, 'EPX_INIT3(1,"p38",2,"",3,4,5,out,0x0102030405060708)' + CWD),
    (39, lambda q: q.i32(6).string("p39").u32(7).string("o39").u32(8).i32(9).i32(10).flag(1).string("ex-text"),
     [HANDLE(BASE | 4), I(0)], 12, 'EPX_INIT_EX(6,"p39",7,"o39",8,9,10,{5,48,"ex-text",null,zero},out)' + CWD),
    (40, lambda q: q.u64(H), [I(sig(40))], 4, f"EPX_NUM_HBP_TYPES({HX})"),
    (41, lambda q: q.u64(H), [I(sig(41))], 4, f"EPX_NUM_PROFILE_TYPES({HX})"),
    (42, lambda q: q.u64(H).i32(0x2A).string("pinfile"), [U(sig(42, 0x2A))], 4, f'EPX_PIN_CONNECT({HX},42,"pinfile")'),
    (43, lambda q: q.u64(H).u32(0x99).i32(-1).i32(2).string("portfile").i32(-3), [U(sig(43, 0x99))], 4,
     f'EPX_PORT_CONNECT({HX},153,-1,2,"portfile",-3)'),
    (44, lambda q: q.string("sleep 0"), [I(0)], 4, 'EPX_PROCESS_MCL_COMMAND("sleep 0")'),
    (45, lambda q: q.u64(H).string("sleep 1"), [I(0)], 4, f'EPX_PROCESS_MCL_COMMAND_EX({HX},"sleep 1")'),
    (46, lambda q: q.u64(BASE | 4), [I(0)], 4, f"EPX_QUIT(0x{BASE | 4:016X})"),
    (47, lambda q: q.u32(3).u64(H).u32(1).i32(10), [WORDS(3, [0, 0, 0]), I(0)], 17, f"EPX_READMEM({HX},1,10,3,out)"),
    (48, lambda q: q.u32(2).u64(H).u32(1).i32(0).u32(0xAA).string("rx").u32(0xBB), [WORDS(2, [0, 0]), I(0)], 13,
     f'EPX_READMEM_EX({HX},1,0,2,170,"rx",187,out)'),
    (49, lambda q: q.u32(2).u64(H).u32(1).i32(5).u32(6).string("st").u32(7).i32(-8).i32(-9),
     [WORDS(2, [0, 0]), PAIRS(2, [(1, 5), (1, 6)]), I(0)], 9 + 17 + 4,
     f'EPX_READMEM_WITH_STAT({HX},1,5,2,6,"st",7,-8,out,-9,out)'),
    # Running from 0 with no breakpoint, then halted: the program counter moved on by 100.
    (50, lambda q: q.u64(H).u32(15), [I(100), I(0)], 8, f"EPX_READREG({HX},15,out)"),
    (51, lambda q: q.u64(H).i32(1), [I(0)], 4, f"EPX_REALTIME_SWITCH({HX},1)"),
    (52, lambda q: q.u64(H), [I(0)], 4, f"EPX_RESET({HX})"),
    (53, lambda q: q.u64(H), [I(0)], 4, f"EPX_RESET_MEMMAP({HX})"),
    (54, lambda q: q.u64(H).i32(-4), [I(0)], 4, f"EPX_RUN({HX},-4)"),
    (55, lambda q: q.u64(H).i32(2).flag(1).u32(1).u32(2).u32(0xFFFFFFFF), [I(0)], 4,
     f"EPX_RUN_EX({HX},2,{{1,2,4294967295}})"),
    (56, lambda q: q.u64(H).u32(0).i32(500).i32(1), [I(0)], 4, f"EPX_SETBP({HX},0,500,1)"),
    (57, lambda q: q.u32(2).string("tgt").string_array(["k1", "k2"]).string_array(["v1", "C:\\x\\hly_base\\common\\a.xml"]),
     [I(2)], 4, 'EPX_SETUP_PROPERTIES("tgt",["k1","k2"],["v1","{root}common/a.xml"],2)'),
    (58, lambda q: q, [], 0, None),  # the database pointer is checked in test_shared_database
    (59, lambda q: q.u64(H).i32(12), [I(0)], 4, f"EPX_SET_PROFILE_TYPE({HX},12)"),
    (60, lambda q: q.u64(H).i32(3), [U(0)], 4, f"EPX_SET_SIM_MODE({HX},3)"),
    (61, lambda q: q.u64(H).flag(1).raw(SYMBOL), [], 0, f"EPX_SET_SYMBOL_INFO({HX},x{SYMBOL.hex().upper()})"),
    (62, lambda q: q.u64(H), [U(1)], 4, f"EPX_STAT({HX})"),
    (63, lambda q: q.u64(H).flag(1).u32(0x55), [U(1)], 4, f"EPX_STAT_EX({HX},[85])"),
    (64, lambda q: q.u64(H).i32(5), [I(-4)], 4, f"EPX_STEP({HX},5)"),
    (65, lambda q: q.u64(H).i32(0x77), [I(sig(65, 0x77))], 4, f"EPX_VALIDATE({HX},119)"),
    (66, lambda q: q.u64(H).u32(0).i32(500).i32(1), [I(0)], 4, f"EPX_WAS_HBP_HIT({HX},0,500,1)"),
    (67, lambda q: q.u32(3).u64(H).u32(2).i32(100).flag(1).i32(7).i32(-8).i32(0x7FFFFFFF), [I(0)], 4,
     f"EPX_WRITEMEM({HX},2,100,3,[7,-8,2147483647])"),
    (68, lambda q: q.u32(2).u64(H).u32(2).i32(200).u32(1).string("wx").u32(2).flag(1).i32(11).i32(12), [I(0)], 4,
     f'EPX_WRITEMEM_EX({HX},2,200,2,1,"wx",2,[11,12])'),
    (69, lambda q: q.u32(2).u64(H).u32(2).i32(300).u32(3).string("ws").u32(4).i32(-5).flag(1).i32(21).i32(22).i32(-6),
     [PAIRS(2, [(1, 300), (1, 301)]), I(0)], 21, f'EPX_WRITEMEM_WITH_STAT({HX},2,300,2,3,"ws",4,-5,[21,22],-6,out)'),
    (70, lambda q: q.u64(H).u32(7).flag(1).i32(-1234), [I(-4)], 4, f"EPX_WRITEREG({HX},7,[-1234])"),
]


def test_the_table_covers_every_entry_point():
    assert [row[0] for row in ROWS] == list(range(2, 71))


def test_function_ids(session):
    # The session's first target.
    assert init(session) == H
    failures = []
    for fid, build, layout, length, expected_echo in ROWS:
        payload = session.call(build(Request(fid)))
        if len(payload) != length:
            failures.append(f"id {fid}: reply of {len(payload)} bytes, expected {length}: {payload[:64]!r}")
            continue
        r = Reply(payload)
        for check in layout:
            verdict = check(r)
            if verdict is not True:
                failures.append(f"id {fid}: expected {verdict}")
                break
        r.end()
        if expected_echo is not None:
            want = expected_echo.replace("{dir}", driver_dir()).replace("{root}", install_root())
            got = echo(session, H)
            if got != want:
                failures.append(f"id {fid}: the driver saw {got}\n{'':>8} expected {want}")
    assert not failures, "\n".join(failures)


def exec_entry(handle, i):
    """Entry i of the simulated driver's exec packet list for the target."""
    return 0xE000000000000000 | (handle & 0xFFFF) << 16 | i


# (the driver's exec mode, the count sent, the entries sent: None for the byte 0)
EXEC_MODES = [
    ("exec fill 2", 2, lambda h: [exec_entry(h, 0), exec_entry(h, 1)]),
    # The driver's own array is read instead of the proxy's block.
    ("exec own 3", 3, lambda h: [exec_entry(h, 0x100 + i) for i in range(3)]),
    # A nulled array is the byte 0 alone.
    ("exec null", 0, lambda h: None),
    # Present with a count of 0: byte 1 and no entries.
    ("exec fill 0", 0, lambda h: []),
    # A count beyond the proxy's 64-entry block is cut to the block.
    ("exec over 100", 64, lambda h: [0] * 64),
]


@pytest.mark.parametrize("mode, count, entries", EXEC_MODES, ids=[m[0] for m in EXEC_MODES])
def test_exec_packet_info(session, mode, count, entries):
    h = init(session)
    assert command(session, mode) == 0
    r = Reply(session.call(Request(17).u64(h)))
    assert r.u32() == count
    want = entries(h)
    if want is None:
        assert r.u8() == 0
    else:
        assert r.u8() == 1
        assert list(struct.unpack(f"<{len(want)}Q", r.take(8 * len(want)))) == want
    assert r.i32() == 0
    r.end()


# Out values that the driver leaves untouched come back as the proxy's zeros.
UNTOUCHED_OUTS = [
    (11, lambda q: q, [U(0), U(0), U(0), T(NO_BREAKPOINT)]),
    (12, lambda q: q, [U(0), U(0), U(0), T(""), T(NO_BREAKPOINT)]),
    (13, lambda q: q.u32(64).u32(1024), [U(0)] * 7 + [BUF(bytes(64)), BUF(bytes(1024)), I(-5)]),
]


@pytest.mark.parametrize("fid, build, layout", UNTOUCHED_OUTS, ids=[str(row[0]) for row in UNTOUCHED_OUTS])
def test_out_values_the_driver_leaves_alone(session, fid, build, layout):
    h = init(session)
    # A failure for the error getters to report.
    assert struct.unpack("<i", session.call(Request(3).u64(h).u32(2).i32(0x1234).i32(0)))[0] == -5
    assert command(session, "outs keep") == 0
    r = Reply(session.call(build(Request(fid).u64(h))))
    for check in layout:
        verdict = check(r)
        assert verdict is True, f"id {fid}: expected {verdict}"
    r.end()


def entry_point_names():
    header = (stage.source_dir() / "epxproxy" / "EpxDriver.h").read_text()
    return {int(fid): name for fid, name in re.findall(r"X\((\d+), (EPX_\w+),", header)}


def test_a_driver_without_entry_points_refuses_every_id(proxy):
    """Each request decodes, then the facade refuses it by name: no log line
    of the call, and no database is created."""
    names = entry_point_names()
    failures = []
    with proxy.connect() as keeper:  # keeps the proxy up between the connections
        keeper.open_driver(client_driver_path("libsimdriver_none.so"))
        for fid, build, _, _, _ in ROWS:
            with proxy.connect() as conn:
                conn.open_driver(client_driver_path("libsimdriver_none.so"))
                conn.send(build(Request(fid)))
                expected = f"Entry point {names[fid]} is not exported by the driver library\0".encode()
                got = conn.recv()
                if got != expected:
                    failures.append(f"id {fid}: {got!r}")
                conn.expect_closed()
        assert not failures, "\n".join(failures)
        lines = proxy.wait_log(lambda _: sum("Exception in thread" in l for l in proxy.log_lines()) >= len(ROWS))
    assert not [l for l in lines if "| EPX_" in l]
    assert not proxy.event_path.exists() or proxy.event_path.read_text() == ""


def test_the_program_counter_wraps_around(session):
    """Steps and the distance a running target covers before it halts are
    added to the program counter modulo 2^32."""
    h = init(session)

    def pc():
        r = Reply(session.call(Request(50).u64(h).u32(15)))
        value = r.i32()
        assert r.i32() == 0
        return value

    for steps, expected in [(0x7FFFFFFF, 0x7FFFFFFF), (1, -0x80000000), (0x7FFFFFFF, -1), (1, 0)]:
        assert session.call(Request(64).u64(h).i32(steps)) == struct.pack("<i", 0)
        assert pc() == expected
    assert session.call(Request(64).u64(h).i32(0x7FFFFFF0)) == struct.pack("<i", 0)
    assert session.call(Request(54).u64(h).i32(0)) == struct.pack("<i", 0)  # no breakpoint ahead: runs
    assert session.call(Request(36).u64(h).i32(0)) == struct.pack("<i", 0)  # halted 100 words on
    assert pc() == 0x7FFFFFF0 + 100 - 2**32
