"""proxyprobe end to end: the adapter over both reader generations, driven
by command files over JSON object descriptions."""
import subprocess
from pathlib import Path

import pytest

from hly_testing import cmdfile, stage

FIXTURES = Path(__file__).parent / "fixtures"
LITTLE = FIXTURES / "little.json"
BIG = FIXTURES / "big.json"
NO_FILE = 'No symbol table is loaded.  Use the "symbol-file" command.'

CURRENT_BANNER = "KVX DLL loaded.\nAPI version 3 with 64 bit target address support\n"
ZERO_BANNER = "KVX DLL loaded.\nAPI version 0 with 64 bit target address support\n"
LEGACY_BANNER = "KVX DLL loaded.\nAPI version 0\n"

MAIN_ROAD = [
    f"symbol-file {LITTLE}",
    "dump",
    "closest-function 0x1008",
    "closest-function 1008",
    "closest-function 0x100001000",
    "closest-function zz",
    "lookup-global counter",
    "lookup-global hidden",
    "trace",
    f"symbol-file {BIG}",
    "dump it all",
]


def main_road_output(banner, high_load, counter_value):
    return (
        banner +
        "cmd=symbol-file \n"
        "cmd=dump\n"
        "4 sections\n"
        "#0 length=3 load=4096  run=4096 offset=52\n"
        " 07f a\n"
        "#1 length=100 load=32768  run=8192 offset=100\n"
        "202122232425262728292a2b2c2d2e2f\n"
        "#2 length=64 load=12288  run=12288 offset=0\n"
        f"#3 length=0 load={high_load}  run=4294967295 offset=4\n"
        "0 segments\n"
        "Little endian\n"
        "cmd=closest-function \n"
        "input=1008 idx = 0 f1\n"
        "cmd=closest-function \n"
        "input=1008 idx = 0 f1\n"
        "cmd=closest-function \n"
        "input=100001000 idx = 2 \n"
        "cmd=closest-function \n"
        "input=0 idx = -1 \n"
        "cmd=lookup-global \n"
        f"input=counter idx = 3 {counter_value}\n"
        "cmd=lookup-global \n"
        "input=hidden idx = -1 0\n"
        "cmd=trace\n"
        "section 0\n"
        "section 1\n"
        "cmd=symbol-file \n"
        "cmd=dump\n"
        "1 sections\n"
        "#0 length=4 load=16  run=16 offset=0\n"
        "deadbeef\n"
        "1 segments\n"
        "#0 length=2 load=16  run=16 offset=4096\n"
        "dead\n"
        "Big endian\n")


def legacy_library_env():
    return {"LD_LIBRARY_PATH": str(stage.build_dir() / "objscope-legacy")}


@pytest.mark.parametrize("env, expected", [
    ({}, main_road_output(CURRENT_BANNER, 4294967312, "100002000")),
    ({"OBJSCOPE_API_VERSION": "0"}, main_road_output(ZERO_BANNER, 16, "2000")),
    (None, main_road_output(LEGACY_BANNER, 16, "2000")),
], ids=["current", "version-0", "legacy-library"])
def test_main_road_over_each_reader_generation(tmp_path, env, expected):
    path = cmdfile.write(tmp_path, MAIN_ROAD)
    rc, out, _ = cmdfile.run("proxyprobe", path, env=legacy_library_env() if env is None else env)
    assert (rc, out) == (0, expected)


@pytest.mark.parametrize("lines, rc, line, before, message", [
    (["dump"], 253, 1, "cmd=dump\n", NO_FILE),
    (["trace"], 253, 1, "cmd=trace\n", NO_FILE),
    (["closest-function 10"], 253, 1, "cmd=closest-function \n", NO_FILE),
    (["lookup-global x"], 253, 1, "cmd=lookup-global \n", NO_FILE),
    (["symbol-file /nonexistent/x.json", "dump"], 253, 1, "cmd=symbol-file \n",
     "/nonexistent/x.json: No such file or directory"),
    ([f"symbol-file {LITTLE}", "symbol-file /nonexistent/x.json", "dump"], 253, 2,
     "cmd=symbol-file \ncmd=symbol-file \n", "/nonexistent/x.json: No such file or directory"),
    ([f"symbol-file {LITTLE}", "dumb"], 254, 2, "cmd=symbol-file \n", "invalid command: dumb\n"),
    (["trace", ""], 253, 1, "cmd=trace\n", NO_FILE),
    ([""], 254, 1, "", "invalid command: \n"),
], ids=["dump", "trace", "closest-function", "lookup-global", "missing-object-file", "failed-reload",
        "unmatched", "first-failure-wins", "empty-line"])
def test_failures_end_the_run_with_a_report(tmp_path, lines, rc, line, before, message):
    path = cmdfile.write(tmp_path, lines)
    got_rc, out, _ = cmdfile.run("proxyprobe", path)
    assert (got_rc, out) == (rc, CURRENT_BANNER + before + cmdfile.report(path, line, message))


def test_empty_command_file_prints_only_the_banner(tmp_path):
    path = tmp_path / "empty"
    path.write_bytes(b"")
    assert cmdfile.run("proxyprobe", path)[:2] == (0, CURRENT_BANNER)


def dl_calls(log_path):
    """The traced loader calls in the log: (when, text) of each line."""
    calls = []
    for line in log_path.read_text().splitlines():
        head, text = line.split(" | ", 1)
        assert head.startswith("ctx=- tag=28 a=3 b=")
        calls.append((head[-1], text.split(" = ")[0]))
    return calls


def test_log_shows_the_crash_library_then_the_reader_library(tmp_path):
    path = cmdfile.write(tmp_path, [f"symbol-file {LITTLE}"])
    log = tmp_path / "log"
    rc, _, _ = cmdfile.run("proxyprobe", path, env={"YV_LOGGER_FILE": str(log)})
    assert rc == 0
    calls = dl_calls(log)
    assert calls[:2] == [("2", 'dlopen( "libCrashSnap.so", 0 )'), ("3", 'dlopen( "libCrashSnap.so", 0 )')]
    assert calls[2:4] == [("2", 'dlopen( "libobjscope.so", 0 )'), ("3", 'dlopen( "libobjscope.so", 0 )')]
    assert [text.split("(")[0] for _, text in calls[4:]] == ["dlsym", "dlsym", "dlclose", "dlclose"]
    assert '"GetKVXAPIVersionNumber"' in calls[4][1]
    assert "KVX Proxy" not in log.read_text()


def test_missing_command_file_loads_only_the_crash_library(tmp_path):
    path = tmp_path / "absent"
    log = tmp_path / "log"
    rc, out, _ = cmdfile.run("proxyprobe", path, env={"YV_LOGGER_FILE": str(log)})
    assert (rc, out) == (255, cmdfile.report(path, 0, f"could not open command file {path}\n"))
    assert [text for _, text in dl_calls(log)] == ['dlopen( "libCrashSnap.so", 0 )'] * 2


def test_links_the_reader_and_the_logger_but_only_loads_the_crash_library():
    dynamic = subprocess.run(["readelf", "-d", str(stage.bin_path("proxyprobe"))],
                             capture_output=True, text=True, check=True).stdout
    assert "[libobjscope.so]" in dynamic
    assert "[libyv_logger.so]" in dynamic
    assert "libCrashSnap" not in dynamic
