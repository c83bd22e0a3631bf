"""flashhost: a front end on 127.0.0.1 exchanging framed JSON commands with it."""
import tempfile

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
