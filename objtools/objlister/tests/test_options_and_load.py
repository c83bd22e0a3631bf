"""The command line, the loads (plain, with status messages, repeated, out of
an archive), the timing lines, the error report and the exit statuses."""
import pytest

from hly_testing import stage
from hly_testing.reader_generation import legacy_env, refusal
from objlister_run import (FIXTURES, GENERIC, INITIAL_TIME, NOT_LOADED, TITLE, TOTAL_TIME, ar_archive, dump,
                           golden, indexed_archive, objlister, trace_of)


def test_no_argument_writes_title_then_usage_on_standard_error():
    status, out, err = objlister()
    assert (status, out) == (1, TITLE)
    golden("usage.txt", err)


@pytest.mark.parametrize("args, env, message", [
    (["-x", "sections.json"], None, 'Error: unrecognized switch "-x".\n'),
    (["--mw-reg", "-f", "sections.json"], None, 'Error: unrecognized switch "-f".\n'),
    (["sections.json", "--Sort"], None, 'Error: unrecognized switch "--Sort".\n'),
    (["-"], None, 'Error: unrecognized switch "-".\n'),
    (["--sym"], None, 'Error: switch "--sym" needs an operand.\n'),
    (["sections.json", "--libobj"], None, 'Error: switch "--libobj" needs an operand.\n'),
    (["--version"], None, 'Error: switch "--version" needs an operand.\n'),
    (["--d1", "sections.json", "--multiple"], None, 'Error: switch "--multiple" needs an operand.\n'),
    # A reader of the other generation is refused before it loads anything.
    (["sections.json"], "version 0", refusal("reports API version 0")),
    (["--libobj", "member_a.json", "sections.json"], "no version export", refusal("offers no API version")),
])
def test_refused_command_lines(args, env, message):
    env = legacy_env(env) if env else None
    assert objlister(*args, env=env) == (1, TITLE, message.encode())


def test_every_argument_an_option_reads_no_file():
    out = dump("--sort")
    assert out == TITLE + GENERIC + NOT_LOADED + (
        b"Error: error code: 1\nError: error string: no file name given\n")


def test_option_behind_the_file_name_applies_and_takes_the_file_name_position(tmp_path):
    status, out, calls = trace_of(tmp_path, "sections.json", "--d1")
    assert status == 0
    assert "kvx::Ckorvex::set_dump_flags(true, false, false)" in calls
    assert 'kvx::Ckorvex::read_object_file("--d1")' in calls
    assert NOT_LOADED in out


def test_words_that_are_no_option_are_passed_over():
    # The file name is at position 1: the stray word behind it is not read.
    out = dump("sections.json", "stray")
    assert b"  Number of sections: 6\n" in out


def reader_calls(calls):
    return [c for c in calls if c.startswith("kvx::Ckorvex::") and "::get_" not in c]


def test_load_configures_each_reader_in_order(tmp_path):
    status, _, calls = trace_of(tmp_path, "--be", "--le", "--multiple", "3", "-l", "-1", "--d2", "--dn",
                                "--headers-only", "idata.json")
    assert status == 0
    one = ["kvx::Ckorvex::Ckorvex((null))",
           "kvx::Ckorvex::set_dump_flags(true, true, true)",
           "kvx::Ckorvex::do_optional_halcyra_enhancements()",
           "kvx::Ckorvex::do_pass_1_enhancements()",
           "kvx::Ckorvex::set_target_endian(true)",
           "kvx::Ckorvex::set_target_endian(false)",
           "kvx::Ckorvex::specify_kvx_enhancements_version(1)",
           'kvx::Ckorvex::read_object_file("idata.json")']
    destroy = ["kvx::Ckorvex::~Ckorvex()"]
    assert reader_calls(calls) == one + destroy + one + destroy + one + destroy
    # The enhancements touch the reader's lists after each read.
    touched = ["kvx::Ckvx_file_info::get_num_files()", "kvx::Ckvx_file_info::get_global_sym(0)",
               "kvx::Ckvx_file_info::get_sym_by_name_index(0)",
               "kvx::Ckvx_file_info::get_symbol_by_address_index(0)", "kvx::Ckvx_file_info::get_func(0)",
               "kvx::Ckvx_file_info::get_nonvoid_var(0)", "kvx::Ckvx_file_info::get_label(0)"]
    first_read = calls.index('kvx::Ckorvex::read_object_file("idata.json")')
    assert calls[first_read + 1:first_read + 8] == touched


@pytest.mark.parametrize("args, version_call", [
    ([], "specify_kvx_enhancements_version(1)"),
    (["--version", "0"], None),
    (["--version", "-3"], None),
    (["--version", " +7x"], "specify_kvx_enhancements_version(7)"),
    (["--version", "0", "--testing"], "specify_kvx_enhancements_version(1)"),
])
def test_enhancements_version(tmp_path, args, version_call):
    _, _, calls = trace_of(tmp_path, *args, "--dn", "idata.json")
    made = [c for c in calls if "specify_kvx_enhancements_version" in c]
    assert made == ([f"kvx::Ckorvex::{version_call}"] if version_call else [])


def test_idata_only_turns_on_the_enhancements(tmp_path):
    _, _, calls = trace_of(tmp_path, "-i", "idata.json")
    assert "kvx::Ckorvex::do_optional_halcyra_enhancements()" in calls
    assert "kvx::Ckvx_file_info::get_label(0)" in calls


@pytest.mark.parametrize("count", ["0", "-1", "many"])
def test_multiple_without_a_positive_count_loads_nothing(tmp_path, count):
    status, out, calls = trace_of(tmp_path, "--multiple", count, "sections.json")
    assert (status, out, calls) == (0, TITLE + GENERIC + NOT_LOADED, [])
    status, out, _ = objlister("--dn", "--multiple", count, "sections.json")
    lines = out[len(TITLE):].splitlines()
    assert status == 0 and INITIAL_TIME.match(lines[0]) and lines[1:] == [NOT_LOADED.rstrip()]


def test_dn_measures_the_load_and_dumps_nothing():
    out = dump("--dn", "sections.json")
    lines = out[len(TITLE):].splitlines()
    assert len(lines) == 1 and INITIAL_TIME.match(lines[0])
    out = dump("--dn", "broken.json")
    lines = out[len(TITLE):].splitlines()
    assert INITIAL_TIME.match(lines[0])
    assert lines[1:] == [NOT_LOADED.rstrip(), b"Error: error code: 8",
                         b"Error: error string: broken.json: the disk caught fire"]


def test_dn2_keeps_only_the_direct_lines():
    out = dump("--dn2", "function.json")
    lines = out[len(TITLE):].splitlines()
    assert INITIAL_TIME.match(lines[0]) and TOTAL_TIME.match(lines[-1])
    loops = [line for line in lines[1:-1]]
    assert loops[0] == b"    Loop #0 (kvx_loop == 0x30000001, depth: 0):"
    assert b"        Loop #0 (kvx_loop == 0x30000003, depth: 2):" in loops
    assert not [line for line in loops if b"Symbol" in line or b"Branch" in line]
    out = dump("--dn2", "--dss", "symbols.json")
    lines = out[len(TITLE):].splitlines()
    assert lines[1:-1] == [b"    Error: this symbol did not load correctly.",
                           b"  File: main.c contains these functions:", b"    _Z4mainv", b"", b"",
                           b"  File: empty.c contains these functions:", b"", b""]


def test_status_messages_of_an_interactive_load():
    out = dump("-s", "--no-sym", "events.json")
    assert out.startswith(TITLE + b"Loading step changed: reading json\n"
                                  b"Loading step changed: symbols\n"
                                  b"Percent complete of load: 50%\n"
                                  b"Loading warning: no line numbers\n"
                                  b"Percent complete of load: 90%\n"
                                  b"Percent complete of load: 100%\n" + GENERIC)


def test_failed_load_reports_the_reader_error():
    out = dump("broken.json")
    assert out == TITLE + GENERIC + NOT_LOADED + (
        b"Error: error code: 8\nError: error string: broken.json: the disk caught fire\n")


@pytest.fixture
def archives(tmp_path):
    plain = ar_archive(tmp_path / "plain.a", ["member_a.json", "member_b.json"])
    indexed = indexed_archive(tmp_path / "indexed.a", ["member_a.json", "member_b.json"],
                              {"fn_a": "member_a.json", "fn_b": "member_b.json"})
    return plain, indexed


def test_archive_member_by_name(archives):
    plain, _ = archives
    out = dump("--libobj", "member_b.json", str(plain))
    body = out[len(TITLE):]
    assert body.startswith(f"From archive {plain}: member_b.json\n".encode() + GENERIC)
    assert b"  Processor: AArch64\n" in body and b"    name: fn_b\n" in body


def test_archive_member_by_symbol(archives):
    _, indexed = archives
    out = dump("--sym", "fn_b", str(indexed))
    assert out[len(TITLE):].startswith(f"From archive {indexed}: member_b.json\n".encode() + GENERIC)
    # The member name wins over the symbol.
    out = dump("--sym", "fn_b", "--libobj", "member_a.json", str(indexed))
    assert out[len(TITLE):].startswith(f"From archive {indexed}: member_a.json\n".encode() + GENERIC)
    assert b"    name: fn_a()\n" not in out and b"    name: fn_a\n" in out


def test_archive_load_repeats_with_each_reader(archives):
    plain, _ = archives
    out = dump("--multiple", "2", "--libobj", "member_a.json", str(plain))
    line = f"From archive {plain}: member_a.json\n".encode()
    assert out[len(TITLE):].startswith(line + line + GENERIC)


@pytest.mark.parametrize("args, message", [
    (["--libobj", "member_a.json", "sections.json"], "Error from the Ckvx_library_reader.\n"),
    (["--libobj", "member_a.json", "no-such-file.a"], "Error from the Ckvx_library_reader.\n"),
    (["--libobj", "member_a.json"], "Error from the Ckvx_library_reader.\n"),
    (["--libobj", "missing.json", "{plain}"], "Error from the Ckvx_library_reader: get_kvx_by_obj_filename.\n"),
    (["--sym", "fn_c", "{indexed}"], "Error: couldn't find the symbol fn_c in the library.\n"),
    (["--sym", "fn_a", "{plain}"], "Error: couldn't find the symbol fn_a in the library.\n"),
])
def test_archive_failures_end_the_run(archives, args, message):
    plain, indexed = archives
    args = [a.format(plain=plain, indexed=indexed) for a in args]
    assert objlister(*args) == (1, TITLE + message.encode(), b"")
