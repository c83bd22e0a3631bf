"""symquery end to end: command files over a JSON object description."""
import json
import subprocess
import sys
from pathlib import Path

import pytest

from hly_testing import cmdfile, stage
from hly_testing.reader_generation import LEGACY_READERS, legacy_env, refusal

FIXTURE = Path(__file__).parent / "fixtures" / "program.json"
NO_FILE = 'No symbol table is loaded.  Use the "symbol-file" command.'


def run(tmp_path, lines):
    path = cmdfile.write(tmp_path, lines)
    rc, out, err = cmdfile.run("symquery", path)
    return path, rc, out


def test_answers_in_command_order(tmp_path):
    path, rc, out = run(tmp_path, [
        f"symbol-file {FIXTURE}",
        "info address g_var",
        "info address s_var",
        "info address n_var",
        "info address reg_var",
        "info address main",
        "info address lbl",
        "info address ns::counter",
        "info symbol whatever",
        "ptype P",
        "ptype Outer",
        "ptype ptr_v",
    ])
    assert rc == 0
    assert out == (
        'Symbol "g_var" is global storage at address 0x2000.\n'
        'Symbol "s_var" is static storage at address 0x2004.\n'
        'Symbol "n_var" is storage at address 0x200c.\n'
        'Symbol "reg_var" is global storage at ???.\n'
        'Symbol "main" is a function at address 0x1000.\n'
        'Symbol "lbl" is label at address 0x1010.\n'
        'Symbol "ns::counter" is global storage at address 0x3040.\n'
        "type = struct P {\n  protected:\n    int x;\n    int y;\n\n}\n"
        "type = struct Outer {\n  public:\n    int x;\n    struct Inner {\n  public:\n        int u;\n"
        "  protected:\n        int v;\n\n    } in;\n\n}\n"
        "type = int *\n")


@pytest.mark.parametrize("lines, rc, line, message", [
    ([f"symbol-file {FIXTURE}", "info address nope"], 253, 2, 'No symbol "nope" in current context'),
    ([f"symbol-file {FIXTURE}", "info address under"], 253, 2, 'found symbol "under"'),
    ([f"symbol-file {FIXTURE}", "ptype nope", "ptype P"], 253, 2, 'No symbol "nope" in current context'),
    (["ptype P"], 253, 1, NO_FILE),
    (["info symbol x", "info address g_var"], 253, 2, NO_FILE),
    (["symbol-file /nonexistent/x.json", "ptype P"], 253, 1, "/nonexistent/x.json: No such file or directory"),
    ([f"symbol-file {FIXTURE}", "symbol-file /nonexistent/x.json"], 253, 2,
     "/nonexistent/x.json: No such file or directory"),
    ([f"symbol-file {FIXTURE}", "info address g_var", "symbol-file"], 254, 3, "invalid command: symbol-file\n"),
    ([f"symbol-file {FIXTURE}", ""], 254, 2, "invalid command: \n"),
    (["info  address g_var"], 254, 1, "invalid command: info  address g_var\n"),
], ids=["no-symbol", "found-symbol", "ptype-unknown", "ptype-without-file", "info-address-without-file",
        "missing-object-file", "failed-reload", "invalid-command", "empty-line", "unmatched"])
def test_failures_end_the_run_with_a_report(tmp_path, lines, rc, line, message):
    path, got_rc, out = run(tmp_path, lines)
    assert got_rc == rc
    answered = 'Symbol "g_var" is global storage at address 0x2000.\n' if f"symbol-file {FIXTURE}" in lines else ""
    expected_before = answered if "info address g_var" in lines else ""
    assert out == expected_before + cmdfile.report(path, line, message)


def test_info_symbol_before_any_file_and_an_empty_file_succeed_silently(tmp_path):
    assert run(tmp_path, ["info symbol junk"])[1:] == (0, "")
    empty = tmp_path / "empty"
    empty.write_bytes(b"")
    assert cmdfile.run("symquery", empty)[:2] == (0, "")


def test_missing_command_file(tmp_path):
    path = tmp_path / "absent"
    rc, out, _ = cmdfile.run("symquery", path)
    assert (rc, out) == (255, cmdfile.report(path, 0, f"could not open command file {path}\n"))


def test_a_bad_description_gives_the_readers_text(tmp_path):
    bad = tmp_path / "bad.json"
    bad.write_text('{"objscope": 1, "symbols": [{"name": "x", "type": "nowhere"}]}')
    path, rc, out = run(tmp_path, [f"symbol-file {bad}"])
    assert rc == 253
    assert out.startswith(f"{path}:1: Error in sourced command file:\n{bad}")


def test_without_argument_prints_usage():
    proc = subprocess.run([str(stage.bin_path("symquery"))], capture_output=True, timeout=30)
    assert proc.returncode == 1
    assert proc.stdout == b""
    assert b"usage:" in proc.stderr


@pytest.mark.parametrize("reader, what", LEGACY_READERS, ids=[r[0] for r in LEGACY_READERS])
def test_a_reader_of_the_other_generation_is_refused(tmp_path, reader, what):
    # Its objects have the other layout: the answers would be wrong ("is a
    # function at ???.") or the program would crash.
    path = cmdfile.write(tmp_path, [f"symbol-file {FIXTURE}", "info address main"])
    assert cmdfile.run("symquery", path, env=legacy_env(reader)) == (1, "", refusal(what))


def test_links_the_reader_and_the_crash_snapper():
    dynamic = subprocess.run(["readelf", "-d", str(stage.bin_path("symquery"))],
                             capture_output=True, text=True, check=True).stdout
    assert "[libobjscope.so]" in dynamic
    assert "[libCrashSnap.so]" in dynamic


def test_a_line_longer_than_the_buffer_is_refused_whole(tmp_path):
    # Without the bound its rest, "symbol-file ...", would run as a command.
    head = "info symbol " + "x" * (1023 - len("info symbol "))
    path, rc, out = run(tmp_path, [head + "symbol-file /nonexistent/x.json", "info symbol y"])
    assert (rc, out) == (254, cmdfile.report(path, 1, f"invalid command: {head}\n"))
    path, rc, out = run(tmp_path, [head, "info symbol y"])
    assert (rc, out) == (0, "")


def nested_structs(path, members=1000):
    """Three structs of `members` members each, every member of the first two
    of the next struct: one small description whose full declaration would
    be hundreds of megabytes."""
    types = [{"id": "int", "kind": "base", "encoding": "int"}]
    for level, member_type in (("S3", "int"), ("S2", "S3"), ("S1", "S2")):
        types.append({"id": level, "kind": "struct", "name": level, "size_bits": 32,
                      "members": [{"name": f"m{i}", "type": member_type, "offset": 0} for i in range(members)]})
    path.write_text(json.dumps({"objscope": 1, "types": types,
                                "symbols": [{"name": "v", "type": "S3", "locations": [{"address": "0x10"}]}]}))
    return path


def test_one_answer_is_cut_at_its_size_and_the_next_command_runs(tmp_path):
    fixture = nested_structs(tmp_path / "nested.json")
    path = cmdfile.write(tmp_path, [f"symbol-file {fixture}", "ptype S1", "info address v"])
    out_path = tmp_path / "out.txt"
    # Run from a helper process that reports the peak memory of its child.
    measure = ("import resource, subprocess, sys\n"
               "with open(sys.argv[1], 'wb') as out:\n"
               "    rc = subprocess.run(sys.argv[2:], stdout=out, timeout=300).returncode\n"
               "print(rc, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    report = subprocess.run([sys.executable, "-c", measure, str(out_path), str(stage.bin_path("symquery")),
                             str(path)], capture_output=True, text=True, check=True, timeout=600)
    rc, peak_kib = map(int, report.stdout.split())
    assert rc == 0
    out = out_path.read_bytes()
    limit = 16 * 1024 * 1024
    cut = b"\n[ptype answer cut after 16777216 bytes]\n"
    answer, rest = out[:limit], out[limit:]
    assert answer.startswith(b"type = struct S1 {\n  public:\n    struct S2 {\n  public:\n        struct S3 {\n")
    assert rest == cut + b'Symbol "v" is global storage at address 0x10.\n'
    # The declaration is written as it is made, never held whole.
    if not stage.sanitized():
        assert peak_kib < 100 * 1024
