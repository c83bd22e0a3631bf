"""The driver-configuration database: one for all sessions that hold it,
deleted once when the last of them ends, created anew afterwards. A session
holds it when it asked for it, or when the driver library it has open (the
loader's one copy, shared by every session naming it) received it."""
import threading

from hly_testing.epxcalls import command, echo
from hly_testing.epxclient import Request, client_driver_path

# A keeper on a copy of the driver of its own: it keeps the proxy up and
# holds no library that receives the database.
OTHER_DRIVER = client_driver_path("libsimdriver_some.so")


def events(proxy):
    return proxy.event_path.read_text().split("\n")[:-1] if proxy.event_path.exists() else []


def set_db_access(conn):
    assert conn.call(Request(58)) == b""
    return echo(conn)


def wait_events(proxy, count):
    proxy.wait_log(lambda _: len(events(proxy)) >= count)
    return events(proxy)


def test_three_sessions(proxy):
    with proxy.connect() as keeper:
        keeper.open_driver(OTHER_DRIVER)
        a = proxy.connect().open_driver()
        b = proxy.connect().open_driver()
        seen_a = set_db_access(a)
        assert command(a, "db") == 1
        seen_b = set_db_access(b)
        assert command(b, "db") == 1
        # Both drivers received the same database pointer.
        assert seen_a == seen_b and seen_a.startswith("EPX_SET_DB_ACCESS(0x") and seen_a != f"EPX_SET_DB_ACCESS(0x{0:016X})"
        # A second request of the same session keeps its database.
        assert set_db_access(a) == seen_a
        assert events(proxy) == ["create 1"]
        a.close()
        assert command(b, "db") == 1
        b.close()
        assert wait_events(proxy, 2) == ["create 1", "delete 1"]
        with proxy.connect() as c:
            c.open_driver()
            set_db_access(c)
            assert command(c, "db") == 2
        assert wait_events(proxy, 4) == ["create 1", "delete 1", "create 2", "delete 2"]


def test_a_session_on_the_same_driver_keeps_the_database(proxy):
    """B never asks for the database, but its driver is the copy that A gave
    it to: A's end must not delete it under B."""
    with proxy.connect() as keeper:
        keeper.open_driver(OTHER_DRIVER)
        a = proxy.connect().open_driver()
        b = proxy.connect().open_driver()
        set_db_access(a)
        a.close()
        c = proxy.connect().open_driver()  # opens the copy that holds the database
        assert command(b, "db") == 1
        b.close()
        assert command(c, "db") == 1
        assert events(proxy) == ["create 1"]
        c.close()
        assert wait_events(proxy, 2) == ["create 1", "delete 1"]


def test_releases_racing_creates(proxy):
    """Sessions come and go at once: every holder sees a live database, and
    every database is deleted exactly once."""
    failures = []

    def churn():
        try:
            for _ in range(15):
                with proxy.connect() as conn:
                    conn.open_driver()
                    set_db_access(conn)
                    serial = command(conn, "db")
                    if serial <= 0:
                        failures.append(f"a holder saw database serial {serial}")
        except Exception as e:  # reported below
            failures.append(repr(e))

    with proxy.connect() as keeper:
        keeper.open_driver(OTHER_DRIVER)
        threads = [threading.Thread(target=churn) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
    proxy.wait()
    assert not failures, failures[:5]
    lines = events(proxy)
    creates = [l.split()[1] for l in lines if l.startswith("create ")]
    deletes = [l.split()[1] for l in lines if l.startswith("delete ")]
    assert "none" not in deletes
    assert sorted(creates) == sorted(deletes) and len(set(creates)) == len(creates)
