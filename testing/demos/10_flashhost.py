"""flashhost: a front end on 127.0.0.1 exchanging framed JSON commands with it, and a real flash script run in its embedded Python."""
import json
import tempfile
from pathlib import Path

from hly_testing.flash_install import Installation, home_name, staged_runtime
from hly_testing.frontend import FrontEnd


def show(label, header, body):
    print(f"   {label}: header {header.decode()}")
    for line in body.decode(errors="replace").splitlines():
        print(f"      {line}")


def exchange(fe, label, command):
    print(f"   >> {command if command.startswith('{') else repr(command)}")
    fe.send(command)
    header, body = fe.recv_frame()
    show(label, header, body)
    return body


def run(stage):
    with tempfile.TemporaryDirectory() as base:
        env = {"YV_DV_ENABLE_LOGGING": "1", "PYTHON_SUBPROCESS_LOG_FILE_PATH": None}
        with FrontEnd(base, env=env, timeout=20) as fe:
            print(f"   flashhost connected to the front end on port {fe.port} (base directory {base})")
            exchange(fe, "done of set_cancel", '{"id": 7, "type": "set_cancel"}')
            exchange(fe, "error of an unknown type", '{"id": "a", "type": "erase"}')
            exchange(fe, "error of a body that is not JSON", "terminate\n")
            print("   (the empty base directory has no Python installation:)")
            body = exchange(fe, "reply of exec_command", '{"id": 8, "type": "exec_command", "cmd": "info"}')
            while b'"state"' not in body:
                header, body = fe.recv_frame()
                show("then", header, body)
            print("   >> terminate")
            rc, out, _ = fe.terminate()
        lines = out.decode(errors="replace").splitlines()
        print(f"   flashhost exited with status {rc}; its standard output began and ended with:")
        for line in lines[:3] + ["   ..."] + lines[-3:]:
            print(f"      {line}")
    run_flash_script(stage)


FLASH_SCRIPT = Path(__file__).resolve().parent / "flash" / "FlashPython.py"


def describe(reply):
    if reply.get("type") == "progress":
        return f"progress {reply['percent']:>3}%  {reply['data']}"
    if reply.get("type") == "message":
        return f"message level {reply['level']}  {reply['data']}"
    return f"{reply['state']}" + (f"  {reply['data']}" if "data" in reply else "")


def script_command(fe, command, quiet_progress=True):
    print(f"   >> {json.dumps(command)}")
    fe.send_json(command)
    shown = None
    for reply in fe.replies_until_end(command["id"]):
        if quiet_progress and reply.get("type") == "progress":
            # one line per image is enough to see it move
            if reply["data"] != shown or reply["percent"] == 100:
                shown = reply["data"]
                print(f"      {describe(reply)}  ...")
            continue
        print(f"      {describe(reply)}")


def run_flash_script(stage):
    """A real flash script in the embedded interpreter: programming two
    images into a simulated target's flash file, then verifying, erasing,
    an unknown command (a Python error) and a cancelled programming run."""
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        install = Installation(tmp / "install", script=FLASH_SCRIPT.read_text())
        boot, app = tmp / "boot.bin", tmp / "app.bin"
        boot.write_bytes(bytes(range(256)) * 12)
        app.write_bytes(b"APP!" * 5000)
        flash = {"flash": str(tmp / "target-flash.bin"), "size": 65536, "block": 1024}
        print(f"\n   installation {install.root}: FlashHost/FlashPython.py, Dravik/bin/{home_name()} -> "
              f"{staged_runtime()[home_name()]}")
        with FrontEnd(install.base, env={"YV_DV_ENABLE_LOGGING": None, "PYTHON_SUBPROCESS_LOG_FILE_PATH": None},
                      timeout=30) as fe:
            script_command(fe, {"id": "p1", "type": "load_images", "properties": flash,
                                "images": [{"path": str(app), "order": 2}, {"path": str(boot), "order": 1}]})
            script_command(fe, {"id": "v1", "type": "exec_command", "cmd": "verify",
                                "properties": dict(flash, images=[str(boot), str(app)])})
            script_command(fe, {"id": "i1", "type": "exec_command", "cmd": "info", "properties": flash})
            script_command(fe, {"id": "x1", "type": "exec_command", "cmd": "format", "properties": flash})
            print('   >> load_images "p2" of app.bin at 50 ms a block; set_cancel "c1" after its first progress')
            fe.send_json({"id": "p2", "type": "load_images", "images": [{"path": str(app)}],
                          "properties": dict(flash, pace=0.05)})
            cancelled = False
            reply = {}
            while reply.get("state") is None or reply["id"] != "p2":
                reply = fe.recv_json()
                print(f"      {reply['id']}: {describe(reply)}")
                if reply.get("type") == "progress" and not cancelled:
                    fe.send_json({"id": "c1", "type": "set_cancel"})
                    cancelled = True
            script_command(fe, {"id": "e1", "type": "exec_command", "cmd": "erase", "properties": flash})
            rc, out, _ = fe.terminate()
        print(f"   flashhost exited with status {rc}; its standard output:")
        for line in out.decode(errors="replace").splitlines():
            print(f"      {line}")
