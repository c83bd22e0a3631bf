"""The initialisation calls run in the directory of the driver library, one
switch at a time, and the process's own directory is restored after each."""
import os
import re
import shutil
import threading
import time

from hly_testing.epxcalls import echo
from hly_testing.epxclient import Proxy, Reply, Request, staged_driver_path

INITS = [
    (37, lambda q: q),
    (38, lambda q: q.u64(0)),
    (39, lambda q: q.flag(0)),
]


def init_request(fid, program):
    q = Request(fid).i32(0).string(program).u32(0).string("").u32(0).i32(0).i32(0)
    return dict(INITS)[fid](q)


def cwd_of_init(conn, fid, program=""):
    reply = Reply(conn.call(init_request(fid, program)))
    reply.u64()
    assert reply.i32() == 0
    return re.search(r' cwd="(.*)"$', echo(conn)).group(1)


def test_each_init_runs_in_the_driver_directory(tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    with Proxy(tmp_path, cwd=home) as proxy:
        proxy.start()
        with proxy.connect() as conn:
            conn.open_driver()
            for fid, _ in INITS:
                assert cwd_of_init(conn, fid) == os.path.realpath(os.path.dirname(staged_driver_path()))
                assert os.readlink(f"/proc/{proxy.pid}/cwd") == str(home)


def test_two_sessions_initialising_at_once(tmp_path):
    home = tmp_path / "home"
    dirs = [tmp_path / "driver-a", tmp_path / "driver-b"]
    for d in [home, *dirs]:
        d.mkdir()
    for d in dirs:
        shutil.copy(staged_driver_path(), d / "libsimdriver.so")
    seen = {}
    with Proxy(tmp_path, cwd=home) as proxy:
        proxy.start()
        conns = [proxy.connect().open_driver(str(d / "libsimdriver.so")) for d in dirs]

        def run(i):
            seen[i] = cwd_of_init(conns[i], 37, "sleep=300")

        threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(30)
        assert seen == {0: str(dirs[0]), 1: str(dirs[1])}
        assert os.readlink(f"/proc/{proxy.pid}/cwd") == str(home)
        for c in conns:
            c.close()


def test_a_bare_file_name_leaves_the_directory(tmp_path):
    """The directory of a path without a separator is the path itself; the
    switch to it fails and the call runs where the process is."""
    home = tmp_path / "home"
    home.mkdir()
    shutil.copy(staged_driver_path(), home / "libsimdriver.so")
    with Proxy(tmp_path, cwd=home, env={"LD_LIBRARY_PATH": str(home)}) as proxy:
        proxy.start()
        with proxy.connect() as conn:
            conn.open_driver("libsimdriver.so")
            assert cwd_of_init(conn, 37) == str(home)


def test_a_directory_switch_is_seen_only_by_its_session(tmp_path):
    """While one session initialises in the drivers' directory, another
    session's relative driver path still resolves against the proxy's own
    directory, where there is no such library."""
    home = tmp_path / "home"
    home.mkdir()
    relative = "./libsimdriver_none.so"
    refused = f"Unable to load {relative}{relative}: cannot open shared object file: No such file or directory"
    with Proxy(tmp_path, cwd=home) as proxy:
        proxy.start()
        with proxy.connect() as initialising, proxy.connect() as other, proxy.connect() as alone:
            initialising.open_driver()
            assert alone.handshake(relative) == refused.encode() + b"\0"
            worker = threading.Thread(target=cwd_of_init, args=(initialising, 37, "sleep=1500"))
            worker.start()
            time.sleep(0.5)  # the initialisation is now running in the drivers' directory
            assert other.handshake(relative) == refused.encode() + b"\0"
            worker.join(30)


def test_initialisations_of_two_sessions_run_at_once(tmp_path):
    """Each initialisation waits inside the driver until the other one has
    arrived too: they meet only if neither waits for the other's switch."""
    with Proxy(tmp_path) as proxy:
        proxy.start()
        conns = [proxy.connect().open_driver() for _ in range(2)]
        results = {}

        def run(i):
            reply = Reply(conns[i].call(init_request(37, "meet=2")))
            reply.u64()
            results[i] = reply.i32()

        threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(30)
        assert results == {0: 0, 1: 0}
        for c in conns:
            c.close()
