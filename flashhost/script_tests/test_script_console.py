"""What flashhost writes to its standard output while flash scripts run, and
how it ends while threads that a script started still call into the host."""
import re

import pytest

from conftest import LOGGING, Commands

SCRIPT_LINE = re.compile(r"py-(main|thread)-(\d+)-x{40}")
# The lines after the first of a reply's text in the log: its members and
# its closing brace.
REPLY_LINE = re.compile(r'   "(data|id|level|percent|state|type)" : .*|\}')


def cut_lines(text, script_lines):
    """The lines of `text` that are neither a whole script line, nor a whole
    line of the host's own; counts the script lines in `script_lines`."""
    cut = []
    for line in text.split("\n"):
        match = SCRIPT_LINE.fullmatch(line)
        if match:
            script_lines[match.group(1)].append(int(match.group(2)))
        elif "py-" in line or "[CLIENT]" in line[1:]:
            cut.append(line)
        elif not (line == "" or line.startswith("[CLIENT] ") or REPLY_LINE.fullmatch(line)
                  or line.startswith("Loading python script at: ")):
            cut.append(line)
    return cut


def test_script_output_never_cuts_a_host_line(install, host):
    count = 4000
    fe = host(install.base, env=LOGGING)
    replies = Commands(fe).run("exec_command", {"mode": "print_lines", "lines": count}, cmd="")
    assert [r.get("data", r.get("state")) for r in replies][-3:] == ["printed", "shut_down", "done"]
    rc, out, err = fe.terminate()
    assert rc == 0
    script_lines = {"main": [], "thread": []}
    cut = cut_lines(out.decode(errors="replace"), script_lines)
    assert cut == []
    assert sorted(script_lines["main"]) == list(range(count))
    assert sorted(script_lines["thread"]) == list(range(count))
    assert err == b"py-stderr-line\n"


def test_a_closed_standard_output_is_dropped_and_the_commands_go_on(install, host):
    fe = host(install.base, env=LOGGING)
    fe.close_stdout()
    commands = Commands(fe)
    for _ in range(3):
        replies = commands.run("exec_command", {"mode": "print_lines", "lines": 200}, cmd="")
        assert [r.get("data", r.get("state")) for r in replies][-3:] == ["printed", "shut_down", "done"]
    rc, _, _ = fe.terminate()
    assert rc == 0


@pytest.mark.parametrize("run", range(3))
def test_terminate_while_a_script_thread_calls_into_the_host_ends_with_status_0(install, host, run):
    fe = host(install.base)
    commands = Commands(fe)
    replies = commands.run("exec_command", {"mode": "poll_in_thread"}, cmd="")
    assert replies[-1] == {"id": "1", "state": "done"}
    rc, out, _ = fe.terminate()
    assert rc == 0
    # Every call after the command's end was refused like an unbound one.
    assert set(out.decode().splitlines()[1:]) <= {"bad_function_call", "shut_down"}
