"""A driver entry point that throws a C++ exception of a type defined in the
driver: the client gets the failure's text, the driver is closed only after
the exception object is gone, and the other sessions and the listener live on.
The driver (tests/drivers/ThrowingDriver.cpp) is unloaded by the close, so an
exception object that outlived it would be destroyed in unmapped code."""
import pytest

from hly_testing.epxcalls import command
from hly_testing.epxclient import Request
from hly_testing import stage


def throwing_driver():
    return str(stage.build_dir() / "tests" / "drivers" / "libthrowing_driver.so")


def driver_mapped(proxy):
    return "libthrowing_driver.so" in open(f"/proc/{proxy.pid}/maps").read()


@pytest.mark.parametrize("word,text", [
    ("derived", 'driver refused "derived"'),
    ("class", "unknown failure"),
    ("standard", "a standard error from the driver"),
])
def test_a_throwing_entry_point_ends_only_its_session(proxy, word, text):
    with proxy.connect() as keeper:
        keeper.open_driver()
        # Twice: the listener still serves after the first failure, and the
        # driver loads again after it was unloaded.
        for _ in range(2):
            with proxy.connect() as conn:
                conn.open_driver(throwing_driver())
                assert command(conn, "fine") == 7
                conn.send(Request(44).string(word))
                conn.expect_error(text)
            lines = proxy.wait_log(lambda l: l.endswith("Exception in thread: " + text))
            assert any(l.endswith("Exception in thread: " + text) for l in lines)
            assert proxy.proc.poll() is None, "the proxy died"
            assert not driver_mapped(proxy), "the driver was not unloaded after the session"
            assert command(keeper, "calls") > 0
    assert proxy.wait()[0] == 0
