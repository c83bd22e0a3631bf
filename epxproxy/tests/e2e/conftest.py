"""Fixtures of the epxproxy end-to-end suite: a proxy per test, stopped and
reaped whatever the test does."""
import pytest

from hly_testing.epxclient import Proxy


@pytest.fixture
def proxy(tmp_path):
    with Proxy(tmp_path) as p:
        p.start()
        yield p


@pytest.fixture
def session(proxy):
    """A connection whose handshake loaded the simulated driver."""
    with proxy.connect() as conn:
        conn.open_driver()
        yield conn
