"""epxproxy: a client on 127.0.0.1 loads the simulated driver, initialises a target, writes and reads its memory, and the proxy's call trace shows each driver call."""
import struct
import tempfile
from pathlib import Path

from hly_testing.epxcalls import init, read_mem, write_mem
from hly_testing.epxclient import Proxy, Reply, Request, client_driver_path, log_text


def run(stage):
    with tempfile.TemporaryDirectory() as tmp:
        with Proxy(Path(tmp), timeout=20) as proxy:
            proxy.start()
            print(f"   epxproxy listens on port {proxy.port} (port line written on its standard output)")
            with proxy.connect() as conn:
                path = client_driver_path()
                reply = conn.handshake(path)
                print(f"   >> driver path {path!r}")
                print(f"   << {reply!r} (an empty string: loaded)")
                names = Reply(conn.call(Request(0)))
                print(f"   >> id 0: the driver exports {names.u32()} of the table's entry points")
                handle = init(conn, "demo")
                print(f"   >> id 37 EPX_INIT: new target handle 0x{handle:016X}")
                words = [0x12345678, -1, 42]
                result = struct.unpack("<i", conn.call(write_mem(3, handle, 0, 0x100, words)))[0]
                print(f"   >> id 67 EPX_WRITEMEM of {words} at page 0, word 0x100: result {result}")
                reply = Reply(conn.call(read_mem(3, handle, 0, 0x100)))
                print(f"   >> id 47 EPX_READMEM of 3 words: {reply.words(3)}, result {reply.i32()}")
            print(f"   the client closed its connection; epxproxy exited with status {proxy.wait()[0]}")
            print("   the call trace (logging library, arguments traced):")
            lookups = 0
            for line in proxy.log_lines():
                if log_text(line).startswith("dlsym("):
                    lookups += 1
                    continue
                print(f"      {line}")
            print(f"   (and {lookups} dlsym lines, two per lookup: the 71 table names, and \"_\" + a name the driver lacks)")
