"""The first message of a session: the driver library path, its rewrite onto
this installation, and the answers of the handshake."""
import os

import pytest

from hly_testing.epxclient import Reply, Request, client_driver_path, staged_driver_path
from hly_testing import stage

FETCH = "Failed to fetch all arguments from previous call"


def install_root():
    return os.path.realpath(stage.stage_dir() / "hly_base") + "/"


def test_good_path_is_answered_by_an_empty_string(proxy):
    with proxy.connect() as conn:
        conn.send(Request().string("C:\\Suite\\hly_base\\emulation\\drivers\\libsimdriver.so"))
        assert conn._read_exact(5) == b"\x01\x00\x00\x00\x00"
    # The loader was asked for the rewritten path, lazily.
    lines = proxy.wait_log(lambda l: "dlopen(" in l)
    rewritten = install_root() + "emulation/drivers/libsimdriver.so"
    assert any(f'dlopen( "{rewritten}", 1 )' in l for l in lines)


def test_path_without_marker_is_used_unchanged(proxy):
    with proxy.connect() as conn:
        conn.open_driver(staged_driver_path())


@pytest.mark.parametrize("sent,shown", [
    ("C:\\Suite\\hly_base\\nope\\missing.so", "{root}nope/missing.so"),
    ("/no/such/dir/driver.so", "/no/such/dir/driver.so"),
])
def test_missing_library(proxy, sent, shown):
    path = shown.format(root=install_root())
    with proxy.connect() as conn:
        conn.send(Request().string(sent))
        reply = conn.recv()
        conn.expect_closed()
    text = reply[:-1].decode()
    assert reply.endswith(b"\0") and b"\0" not in reply[:-1]
    # The loader's own text follows the path without a separator.
    assert text == f"Unable to load {path}{path}: cannot open shared object file: No such file or directory"
    lines = proxy.wait_log(lambda l: "Exception in thread: Unable to load" in l)
    assert any(l.endswith("Exception in thread: " + text) for l in lines)


def test_empty_path_makes_no_loader_call(proxy):
    with proxy.connect() as conn:
        conn.send(Request().string(""))
        conn.expect_error("Unable to load ")
    proxy.wait_log(lambda l: "Exception in thread" in l)
    assert not any("dlopen(" in l for l in proxy.log_lines())


def test_bytes_after_the_path_fail_the_next_request(proxy):
    with proxy.connect() as conn:
        reply = conn.call(Request().string(staged_driver_path()).raw(b"xyz"))
        assert reply == b"\0"
        conn.send(Request(0))
        conn.expect_error(FETCH)


def test_handshake_without_zero_byte(proxy):
    with proxy.connect() as conn:
        conn.send(staged_driver_path().encode())
        payload = conn.recv()
        conn.expect_closed()
    assert payload.endswith(b"\0") and len(payload) > 1
    assert not any("dlopen(" in l for l in proxy.log_lines())


def test_two_sessions_share_the_library_until_the_second_ends(proxy):
    with proxy.connect() as a, proxy.connect() as b:
        a.open_driver()
        b.open_driver()
        a.close()
        # b still calls into the library after a has closed its handle.
        reply = b.call(Request(0))
        assert int.from_bytes(reply[:4], "little") == 70


def names_of(reply):
    r = Reply(reply)
    names = [r.string() for _ in range(r.u32())]
    r.end()
    return names


@pytest.mark.parametrize("library,names", [
    ("libsimdriver_none.so", []),
    ("libsimdriver_some.so", ["EPX_GETERRSTR", "EPX_INIT", "EPX_QUIT", "EPX_READMEM", "EPX_WRITEMEM"]),
    # Found under "_" + name, listed under the name; VerifyMissing is listed
    # because the library exports it (with the underscore).
    ("libsimdriver_underscore.so", ["VerifyMissing", "EPX_GETERRSTR", "EPX_HALT", "EPX_INIT", "EPX_QUIT",
                                    "EPX_READREG", "EPX_STAT", "EPX_WRITEREG"]),
])
def test_valid_functions_of_the_variants(proxy, library, names):
    with proxy.connect() as conn:
        conn.open_driver(client_driver_path(library))
        assert names_of(conn.call(Request(0))) == names


def test_the_full_driver_lists_seventy_names(session):
    names = names_of(session.call(Request(0)))
    assert names == ["VerifyMissing"] + [n for n in kFunctionNames() if n.startswith("EPX_")]


def kFunctionNames():
    import re
    header = (stage.source_dir() / "epxproxy" / "EpxDriver.h").read_text()
    return re.findall(r"X\(\d+, (EPX_\w+),", header)


@pytest.mark.parametrize("library,name,missing", [
    ("libsimdriver.so", "EPX_HALT", 0),
    ("libsimdriver.so", "nosuch_symbol", 1),
    ("libsimdriver_underscore.so", "EPX_HALT", 0),   # only _EPX_HALT exists
    ("libsimdriver_underscore.so", "_EPX_HALT", 0),
    ("libsimdriver_underscore.so", "EPX_RUN", 1),
    ("libsimdriver_none.so", "simdriver_variant", 0),  # any name, not only the table's
])
def test_verify_missing(proxy, library, name, missing):
    with proxy.connect() as conn:
        conn.open_driver(client_driver_path(library))
        assert conn.call(Request(1).string(name)) == bytes([missing])


def test_a_missing_entry_point_is_refused_by_name(proxy):
    with proxy.connect() as conn:
        conn.open_driver(client_driver_path("libsimdriver_none.so"))
        conn.send(Request(36).u64(1).i32(0))
        conn.expect_error("Entry point EPX_HALT is not exported by the driver library")
    lines = proxy.wait_log(lambda l: "Exception in thread" in l)
    assert not any("EPX_HALT(" in l or l.endswith("| EPX_HALT") for l in lines)


def test_underscore_entry_points_are_called(proxy):
    with proxy.connect() as conn:
        conn.open_driver(client_driver_path("libsimdriver_underscore.so"))
        init = Reply(conn.call(Request(37).i32(0).string("").u32(0).string("").u32(0).i32(0).i32(0)))
        handle = init.u64()
        assert conn.call(Request(36).u64(handle).i32(0)) == b"\0\0\0\0"
        assert conn.call(Request(10).u64(handle)) == f"EPX_HALT(0x{handle:016X},0)\0".encode()
    # The lookup of EPX_HALT missed once, then found the underscore name.
    lines = proxy.log_lines()
    assert any('"EPX_HALT" ) = (nil)' in l or '"EPX_HALT" ) = 0x0' in l for l in lines), lines
    assert any('"_EPX_HALT" ) = 0x' in l for l in lines)
