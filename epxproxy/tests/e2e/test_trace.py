"""The log of one session: the loader calls of the handshake, the two lines
of each driver call, and the end of the session."""
import re

from hly_testing.epxcalls import init, read_mem, words_reply, write_mem
from hly_testing.epxclient import Proxy, log_fields


def lines_of(proxy, text):
    return [l for l in proxy.log_lines() if text in l]


def test_the_lines_of_one_memory_read(tmp_path):
    with Proxy(tmp_path) as proxy:
        proxy.start()
        with proxy.connect() as conn:
            conn.open_driver()
            h = init(conn)
            conn.call(write_mem(3, h, 0, 16, [0x11223344, -1, 7]))
            assert conn.call(read_mem(3, h, 0, 16)) == words_reply([0x11223344, -1, 7])
        assert proxy.wait()[0] == 0
        before, after = lines_of(proxy, "EPX_READMEM(")
        ctx, tag, a, b, text = log_fields(before)
        assert (ctx, tag, a, b) == ("-", 0, 3, 2)
        m = re.fullmatch(r"EPX_READMEM\( 0x5EED000000000001, 0x00000000, 0x00000010, 0x00000003, "
                         r"\*0x([0-9A-F]{16}) = 0x00000000 \)", text)
        assert m, text
        data = m.group(1)
        assert after == ("ctx=- tag=0 a=3 b=3 | EPX_READMEM( 0x5EED000000000001, 0x00000000, 0x00000010, "
                         f"0x00000003, *0x{data} = 0x11223344 ) = 0x00000000")
        # The session ended when the client closed; the program after it.
        texts = [log_fields(l)[4] for l in proxy.log_lines()]
        assert texts[-2:-1] == ["Exception in thread: read: End of file"]
        assert texts[-1].startswith("Exception: accept: ")
        # The handshake opened the rewritten path lazily, and closed it at the end.
        assert any(re.search(r'dlopen\( ".*/hly_base/emulation/drivers/libsimdriver.so", 1 \) = 0x', t) for t in texts)
        assert any(t.startswith("dlclose( 0x") and t.endswith(" = 0") for t in texts)


def test_names_alone_without_argument_tracing(tmp_path):
    with Proxy(tmp_path, trace_params=False) as proxy:
        proxy.start()
        with proxy.connect() as conn:
            conn.open_driver()
            h = init(conn)
            conn.call(read_mem(1, h, 0, 0))
        proxy.wait()
        calls = [log_fields(l)[3:] for l in proxy.log_lines() if log_fields(l)[4] == "EPX_READMEM"]
        assert calls == [(2, "EPX_READMEM"), (3, "EPX_READMEM")]


def test_nothing_is_logged_while_logging_is_off(tmp_path):
    with Proxy(tmp_path, log=False) as proxy:
        proxy.start()
        with proxy.connect() as conn:
            conn.open_driver()
            init(conn)
        rc, _, err = proxy.wait()
        assert (rc, err) == (0, b"")
        assert not proxy.log_path.exists()
