"""Quillet starts the debug engine, reports its websocket port and serves it until a client asks it to stop."""
import json
import tempfile
from pathlib import Path

from hly_testing import process, websocket_client


def run(stage):
    with tempfile.TemporaryDirectory() as scratch:
        events = Path(scratch) / "events.jsonl"
        env = {"YV_XPCOM_EVENTS": str(events)}
        with process.Program("Quillet", env=env, timeout=30) as quillet:
            line = quillet.read_line()
            print(f"   port line: {line}")
            port = json.loads(line)["port"]
            talk = websocket_client.exchange(port, ["hello engine"])
            print(f"   sent 'hello engine', engine answered {talk.replies[0]!r}")
            stop = websocket_client.exchange(port, ["stop"], wait_close=True)
            print(f"   sent 'stop', engine answered {stop.replies[0]!r} and closed with {stop.close_code}")
            rc, _, err = quillet.wait()
            print(f"   Quillet exit status {rc}, stderr {err.decode()!r}")
        calls = [json.loads(l)["event"] for l in events.read_text().splitlines()]
        print("   engine calls in order: " + ", ".join(calls))

        rc, _, err = process.run("Quillet", "load", "image.elf", env=env)
        executed = [json.loads(l) for l in events.read_text().splitlines()
                    if json.loads(l)["event"] == "ExecuteCommandLine"]
        print(f"   argument mode: exit status {rc}; the engine got {executed[-1]}")

        rc, _, err = process.run("Quillet", env={**env, "YV_XPCOM_FAIL": "GetPort"})
        print(f"   with GetPort made to fail: exit status {rc}, stderr {err.decode().strip()!r}")
