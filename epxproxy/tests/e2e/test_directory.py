"""The initialisation calls run in the directory of the driver library, one
switch at a time, and the process's own directory is restored after each."""
import os
import re
import shutil
import threading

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
