"""The V codes on the file, its source files, the line entries, frames,
branches, returns and loops of a function, and its sections, over
checks.json: for each code the lines of a passing and of a failing check,
and what they write ("@" is the abort of the line just run)."""
import pytest

from verification import assert_written, check_output

MAIN = ["S main", "F 1"]
FOUND_MAIN = "Found global symbol \"main\""
TEXT = ["V 106 \".text\""]
FOUND_TEXT = "Correctly found a section named \".text\"."
LOOP0 = "Info: called func_get_toplevel_loop on 0x30000001"
LOOP1 = "Info: called func_get_toplevel_loop on 0x30000002"

# code, script lines, written lines
CASES = [
    ("V 60", ["V 60 40", "V 60 62"],
     ["Matched the chip/target type of 40", "Error: expected a chip/target type of 62, but found 40.", "@"]),
    ("V 159", ["V 159 0", "V 159 2", "V 159 1"], ["Error: Endian-ness does not match.", "@"]),
    ("V 170", ["V 170   2", "V 170 3"], ["Error: expected object file class 3,  but found 2", "@"]),
    ("V 114 115 129", ["V 114 1", "V 115 2", "V 129 3 0x8000", "V 129 3"],
     ["Error: missing address operand.", "@"]),
    ("V 108 125", ["V 108   2", "V 125 2", "V 108 3", "V 125 1"],
     ["Error: expected 3 file names, but found 2.", "@", "Error: expected 1 file names, but found 2.", "@"]),
    ("V 109", ["V 109 1 \"b.c\"", "V 109 1 \"a.c\"", "V 109 2 \"\"", "V 109 2 \"z.c\""],
     ["Error: expected file \"a.c\", but found \"b.c\".", "@", "Error: expected file \"z.c\", but found \"\".", "@"]),
    ("V 126", ["V 126 0 \"a.c\"", "V 126 0 \"b.c\""],
     ["Error: found file name of \"a.c\", but was expecting \"b.c\"", "@"]),
    ("V 110 127", ["V 110 0 1", "V 127 1 1", "V 110 1 2", "V 127 0 0"],
     ["Error: expected 2 functions, but found 1.", "@", "Error: expected 0 functions, but found 1", "@"]),
    ("V 111", ["A 19 17", "V 111 0 0 \"main\"", "V 8 _dup", "V 111 0 0 \"helper\"", "V 111 0 5 \"main\""],
     ["Matched the name _dup.", "Error: expected function \"helper\", but found \"main\".", "@",
      "Error: get_function_in_file returned false.", "@", "Error: expected function \"main\", but found \"\".", "@"]),
    ("V 128", ["V 128 1 0 \"helper\"", "V 128 1 0 \"main\""],
     ["Error: found file name of \"helper\", but was expecting \"main\"", "@"]),
    ("V 29", MAIN + ["V 29 3", "V 29 2"],
     [FOUND_MAIN, "Error: expected number of lnnos is 2, actual is 3.", "@"]),
    ("V 32 33", MAIN + ["V 32 12", "V 33 20", "V 32 11", "V 33 21"],
     [FOUND_MAIN, "Error: expected a starting line number of 11, actual is 12.", "@",
      "Error: expected an ending line number of 21, actual is 20.", "@"]),
    ("V 30 31 55", MAIN + ["A 15 0", "V 30 12", "V 31 0x400", "V 31 0x8000", "V 55 \"a.c\"", "V 30 13",
                          "V 55 \"main.c\""],
     [FOUND_MAIN, "Error: expected hex address is 0x400, actual is 0x8000.", "@", "Matched the lnno's file name.",
      "Error: expected line number is 13, actual is 12.", "@", "Error: expected file name main.c, but found a.c", "@"]),
    ("V 77", MAIN + ["A 15 0", "V 77 2 20 0x8030 1 \"\"", "V 30 20", "V 31 0x8030", "V 55 \"a.c\"",
                    "V 77 2 21 0x8031 2 \"x.c\""],
     [FOUND_MAIN, "Matched the lnno's file name.",
      "Error: expected line number 21, but found 20.", "@", "Error: expected hex address 0x8031, but found 0x8030.", "@",
      "Error: expected column number 2, but found 1.", "@", "Error: expected file name x.c, but found .", "@"]),
    ("V 162", MAIN + ["V 162 1 14 5 \"a.c\"", "V 31 0x8010", "V 162 7 14 5 \"a.c\""],
     [FOUND_MAIN, "Error: could not read line number #7.", "@", "Error: expected line number 14, but found 0.", "@",
      "Error: expected column number 5, but found 0.", "@", "Error: expected file name a.c, but found .", "@"]),
    ("V 130", ["S main", "V 130 2", "V 130 3", "S tmpbuf", "V 130 0"],
     [FOUND_MAIN, "Error: found 2 ranges, but was expecting 3", "@", "Found global symbol \"tmpbuf\"",
      "Error: symbol \"tmpbuf\" is not a function", "@"]),
    ("V 131", ["S main", "V 131 0 0x8000 0x8004", "V 131 1 8004 0X8041", "V 131 2 0 0"],
     [FOUND_MAIN, "Error: expected an end of 0x8041, but found an end of 0x8040", "@",
      "Error: illegal range index of 2", "@"]),
    ("V 132", ["S main", "V 132 0 14", "V 132 0 15", "V 132 1 14"],
     [FOUND_MAIN, "Error: expected register #15, but found register #14", "@",
      "Error: expected a simple register as the return address location", "@"]),
    ("V 133", ["S main", "V 133 1 4 13", "V 133 1 -4 12", "V 133 0 4 13"],
     [FOUND_MAIN, "Error: expected register #12, but found register #13", "@",
      "Error: expected offset -4, but found offset 4", "@",
      "Error: expected a register indirect as the return address location", "@"]),
    ("V 134", ["S main", "V 134 1 -8 13", "V 134 1 8 13", "V 134 0 -8 13", "V 134 9 -8 13"],
     [FOUND_MAIN, "Error: expected offset 8, but found offset fffffffffffffff8", "@",
      "Error: expected a register indirect as the previous frame pointer location", "@",
      "Error: illegal range index of 9", "@"]),
    ("V 136", ["S main", "V 136 1 -8 13", "V 136 1 -8 14", "V 136 0 -8 13"],
     [FOUND_MAIN, "Error: expected register #14, but found register #13", "@",
      "Error: expected a Register Indirect + an extra indirect", "@"]),
    ("V 135", ["S main", "V 135 0 11", "V 135 0 12", "V 135 1 11"],
     [FOUND_MAIN, "Error: expected register #12, but found register #11", "@",
      "Error: expected a simple register as the previous frame pointer location", "@"]),
    ("V 140 142", ["S main", "V 140 2", "V 142 1", "V 140 1", "V 142 0"],
     [FOUND_MAIN, "Error: expected 1 branches, but found 2.", "@", "Error: expected 0 returns, but found 1.", "@"]),
    ("V 141", ["S main", "V 141 0 0x8008 \"helper\"", "V 141 1 0x800c \"\"", "V 141 0 0x8009 \"main\"",
               "V 141 1 0x800c \"x\"", "V 141 2 0x800c \"\""],
     [FOUND_MAIN, "Error: found symbol name of \"helper\", but was expecting \"main\"", "@",
      "Error: expected symbol address of 0x8009, but found 0x8008", "@",
      "Error: mismatch in whether proc names exist", "@", "Error: illegal index of 2.", "@"]),
    ("V 143", ["S main", "V 143 0 0x803c \"anything\"", "V 143 0 0x803d \"\"", "V 143 1 0x803c \"\""],
     [FOUND_MAIN, "Error: expected symbol address of 0x803d, but found 0x803c", "@", "Error: illegal index of 1.", "@"]),
    ("V 138", ["V 138 1", "V 138 0"], ["Error: expected 0 funcs with dwarf loops, but found 1.", "@"]),
    ("V 137 top-level", ["S main", "V 137 0 \"\" 0 0 \"\" 0 0 0 0",
                         "V 137 1 \"a.c\" 14 5 \"a.c\" 18 1 1 1 0x8010 0x8030"],
     [FOUND_MAIN, LOOP0, "Info: called get_loop_info(0x30000001)",
      LOOP1, "Info: called get_loop_info(0x30000002)",
      "Matched: loop range #0's low/high pc's of 0x8010, 0x8030"]),
    ("V 137 sub loop", ["S main", "V 137 1,0 \"a.c\" 15 7 \"a.c\" 16 2 2 0 0x8100 0x8120 0x8130 0x8134 # ranges"],
     [FOUND_MAIN, LOOP1, "Info: called get_loop_info for loop 0x30000002",
      "Info: successfully called get_sub_loop(0x30000002,0), which returned 0x30000003",
      "Info: called get_loop_info(0x30000003)",
      "Matched: loop range #0's low/high pc's of 0x8100, 0x8120",
      "Matched: loop range #1's low/high pc's of 0x8130, 0x8134"]),
    ("V 137 mismatches", ["S main", "V 137 1 \"a.c\" 14 6 \"b.c\" 18 1 1 1 0x8010 0x8031",
                          "V 137 0 \"a.c\" 0 0 \"\" 0 0 0 0 0x1 0x2", "V 137 1 \"\" 14 5 \"a.c\" 18 1 1 1"],
     [FOUND_MAIN, LOOP1, "Info: called get_loop_info(0x30000002)",
      "Error: expected a begin column number of 6, but found 5", "@",
      "Error: expected a end file name of \"b.c\", but found \"a.c\"", "@",
      "Error: expected a high_pc of 0x8031 but found 0x8030", "@",
      "Matched: loop range #0's low/high pc's of 0x8010, 0x8031",
      LOOP0, "Info: called get_loop_info(0x30000001)",
      "Error: expected a non-NULL begin file name, but found NULL", "@",
      "Error: get_loop_range(0x30000001,0) failed", "@", "Error: expected a low_pc of 0x1 but found 0x0", "@",
      "Error: expected a high_pc of 0x2 but found 0x0", "@", "Matched: loop range #0's low/high pc's of 0x1, 0x2",
      LOOP1, "Info: called get_loop_info(0x30000002)",
      "Error: expected a NULL begin file name, but found \"a.c\"", "@"]),
    ("V 137 path", ["S main", "V 137 2 \"\" 0 0 \"\" 0 0 0 0", "V 137 1,1 \"\" 0 0 \"\" 0 0 0 0"],
     [FOUND_MAIN, "Error: this function has only 2 toplevel loops, cannot get to #2 (zero indexed)", "@",
      "Error: Could not get info for loop #2", "@",
      LOOP1, "Info: called get_loop_info for loop 0x30000002",
      "Error: loop 0x30000002 has only 1 subloops, could not get to subloop 1", "@",
      "Info: get_sub_loop(0x30000002,1) returned NULL.", "@"]),
    ("V 43 44", TEXT + ["V 43 2", "V 44 3", "V 43 1", "V 44 4"],
     [FOUND_TEXT, "Matched the overlay LOAD page number 2.", "Matched the overlay RUN page number 3.",
      "Error: The overlay LOAD page number is 2, but was expected to be 1.", "@",
      "Error: The overlay RUN page number is 3, but was expected to be 4.", "@"]),
    ("V 45", TEXT + ["V 45 \".text\"", "V 45 \".data\"", "V 45 \".text"],
     [FOUND_TEXT, "Matched the section name of \".text\".",
      "Error: The section name is \".text\", but was expected to be \".data\".", "@", "Error: string did not end", "@"]),
    ("V 21", TEXT + ["V 21 0x20", "V 21 20", "V 21 0x21"],
     [FOUND_TEXT, "Error: expected a get_flags() of 0x21, not 0x20.", "@"]),
    ("V 145", ["V 106 \".data\"", "V 145 0x9000 0x2000", "V 145 36864  8192", "V 145 -1 0x2001"],
     ["Correctly found a section named \".data\".",
      "Error: expected a run address of 0xffffffffffffffff, but found 0x9000", "@",
      "Error: expected a load address of 0x2001, but found 0x2000", "@"]),
    ("V 148 168", TEXT + ["V 148 16", "V 148 0x10", "V 168 0x100", "V 168 256", "V 148 17", "V 168 0x101"],
     [FOUND_TEXT, "Error: expected 17 bytes in the current section, but found 16", "@",
      "Error: expected 257 offset in the current section, but found 256", "@"]),
    ("V 146 147", TEXT + ["V 146 1", "V 147 0 0x8002 3 7", "V 147 0 32770 3 7", "V 146 2",
                          "V 147 0 0x8003 4 8", "V 147 1 0x8002 3 7"],
     [FOUND_TEXT, "Error: expected 2 relocs, but found 1", "@", "Error: expected address 0x8003, but found 0x8002", "@",
      "Error: expected index 4, but found 3", "@", "Error: expected reloc type of 8, but found 7", "@",
      "Error: illegal index of 1.", "@"]),
    # A negative number is the segment form, whatever its size.
    ("U", ["U -2147483648", "U 2147483648"],
     ["Error: there is no segment 2147483648.", "@", "Error: there is no section 2147483648.", "@"]),
    ("V 46", ["V 46 \".nothere\"", "V 46 \".bss\"", "V 46 \".bss"],
     ["Correctly did not find a section named \".nothere\".", "Error: Section #3 is named \".bss\".", "@",
      "Error: string did not end", "@"]),
    ("V 106", ["V 106 \".data\"", "V 45 \".data\"", "V 106 \".nothere\"", "V 45 \".data\"", "V 106 \".data"],
     ["Correctly found a section named \".data\".", "Matched the section name of \".data\".",
      "Error: could not find a section named \".nothere\".", "@", "Matched the section name of \".data\".",
      "Error: string did not end", "@"]),
    # V 100 and V 149 release their readers: later checks find no file.
    ("V 100", ["V 100", "V 60 40"], ["Error: no object file is open.", "@"]),
    ("V 149", ["V 149 1 8 \"fixtures/checks.json\"", "V 60 40", "O fixtures/checks.json",
               "V 149 1 99 \"fixtures/checks.json\""],
     ["Info: changing section 1's length 8 bytes.", "  Open this object file: fixtures/checks.json",
      "Error: no object file is open.", "@", "  Open this object file: fixtures/checks.json",
      "Info: changing section 1's length 99 bytes.", "  Open this object file: fixtures/checks.json",
      "Error: Couldn't properly read the file fixtures/checks.json", "@", "Error code: 10",
      "Error string from the KVX: fixtures/checks.json: section 1 has 16 bytes, fewer than the requested length 99",
      "@"]),
]


@pytest.mark.parametrize("lines,expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_file_function_check(probe, lines, expected):
    assert_written(probe, lines, expected)


# Codes whose effect lies in the reader calls they make, as the reader's call
# trace shows them (after the open's own calls).
OPEN_CALLS = ['kvx::Ckorvex::Ckorvex((null))', 'kvx::Ckorvex::read_object_file("fixtures/checks.json")',
              'kvx::Ckorvex::get_type_package()', 'kvx::Ckorvex::get_kvx_error_msg()']
FIND_MAIN = ['kvx::Ckvx_file_info::find_func_by_name("main")', "kvx::Ckvx_file_info::get_sym_name(0x10000001)",
             "kvx::Ckvx_file_info::get_sym_second_name(0x10000001)"]
# id, script lines after the open, calls, aborts
READER_CALLS = [
    ("V 114 115 129", ["V 114 1", "V 115 2", "V 129 3 0x8000"],
     OPEN_CALLS + ["kvx::Ckvx_file_info::apply_flag(true, 1)", "kvx::Ckvx_file_info::apply_flag(false, 2)",
                   "kvx::Ckvx_file_info::apply_address(0x8000, 3)", "kvx::Ckorvex::~Ckorvex()"], 0),
    # A simple register location is asked for its register part only.
    ("V 132 135", ["S main", "V 132 0 14", "V 135 0 11"],
     OPEN_CALLS + FIND_MAIN +
     ["kvx::Ckvx_file_info::get_frame_range(0x10000001, 0)", "kvx::Ckvx_frame_range::get_return_address_location()",
      "kvx::Ckvx_location::get_register_inf()", "kvx::Ckvx_location::register_inf::get_register()",
      "kvx::Ckvx_file_info::get_frame_range(0x10000001, 0)", "kvx::Ckvx_frame_range::get_prev_frame_ptr_location()",
      "kvx::Ckvx_location::get_register_inf()", "kvx::Ckvx_location::register_inf::get_register()",
      "kvx::Ckorvex::~Ckorvex()"], 0),
    # The name is asked for once; the second name only when the name differs.
    ("V 116 117 122 128", ["V 116 1 \"_counter\"", "V 117 0 \"$thumbfn\"", "V 122 3 0x8000 \"main\"",
                           "V 128 1 0 \"helper\"", "V 116 2 \"other\""],
     OPEN_CALLS +
     ["kvx::Ckvx_file_info::get_num_global_syms()", "kvx::Ckvx_file_info::get_global_sym(1)",
      "kvx::Ckvx_file_info::get_sym_name(0x10000003)",
      "kvx::Ckvx_file_info::get_num_global_syms()", "kvx::Ckvx_file_info::get_sym_by_name_index(0)",
      "kvx::Ckvx_file_info::get_sym_name(0x1000000d)",
      "kvx::Ckvx_file_info::get_num_funcs()", "kvx::Ckvx_file_info::get_func(3)",
      "kvx::Ckvx_file_info::get_sym_name(0x10000001)", "kvx::Ckvx_file_info::get_location(0x10000001, 0)",
      "kvx::Ckvx_location::get_address_inf()", "kvx::Ckvx_location::address_inf::get_address()",
      "kvx::Ckvx_file_info::get_function_in_file(1, 0)", "kvx::Ckvx_file_info::get_sym_name(0x10000011)",
      "kvx::Ckvx_file_info::get_num_global_syms()", "kvx::Ckvx_file_info::get_global_sym(2)",
      "kvx::Ckvx_file_info::get_sym_name(0x10000004)", "kvx::Ckvx_file_info::get_sym_second_name(0x10000004)",
      "kvx::Ckorvex::~Ckorvex()"], 1),
    # The section found is the one selected, without asking for it again.
    ("V 106", ["V 106 \".data\""],
     OPEN_CALLS + ["kvx::Ckvx_file_info::get_num_sections()", "kvx::Ckvx_file_info::get_section(0)",
                   "kvx::Ckvx_section_info::get_name()", "kvx::Ckvx_file_info::get_section(1)",
                   "kvx::Ckvx_section_info::get_name()", "kvx::Ckorvex::~Ckorvex()"], 0),
    # Parameter numbers below 1 reach the reader too.
    ("F 3", ["S main", "F 1", "F 3 0"],
     OPEN_CALLS + FIND_MAIN + ["kvx::Ckvx_file_info::get_sym_type(0x10000001)",
                               "kvx::Ckvx_type_package::get_type_kind(0x20000003)",
                               "kvx::Ckvx_file_info::get_local_sym(0x10000001, -1)", "kvx::Ckorvex::~Ckorvex()"], 1),
    # The reader that was current before V 100 lives on until the end.
    ("V 100", ["V 100"],
     OPEN_CALLS + ["kvx::Ckorvex::Ckorvex((null))", "kvx::Ckorvex::read_object_file((null))",
                   "kvx::Ckorvex::~Ckorvex()", "kvx::Ckorvex::Ckorvex((null))",
                   'kvx::Ckorvex::read_object_file("")', "kvx::Ckorvex::~Ckorvex()", "kvx::Ckorvex::~Ckorvex()"], 0),
    # V 158 reaches every later open; V 149 passes its request before the
    # read and releases its reader.
    ("V 158 149", ["V 158 5", "V 149 2 4 \"fixtures/checks.json\"", "V 158 0", "O fixtures/checks.json"],
     OPEN_CALLS + ["kvx::Ckorvex::Ckorvex((null))", "kvx::Ckorvex::specify_kvx_enhancements_version(5)",
                   "kvx::Ckorvex::kvx_testing_interface(0, 2, 4)"] + OPEN_CALLS[1:] +
     ["kvx::Ckorvex::~Ckorvex()"] + OPEN_CALLS + ["kvx::Ckorvex::~Ckorvex()", "kvx::Ckorvex::~Ckorvex()"], 0),
]


def test_testing_request_on_a_name_that_begins_with_a_digit(probe):
    (probe.cwd / "7.json").write_bytes((probe.cwd / "fixtures" / "checks.json").read_bytes())
    rc, written = check_output(probe, ['V 149 1 99 "7.json"'], open_line=None)
    assert written == ["Info: changing section 1's length 99 bytes.", "  Open this object file: ./7.json",
                       "Error: Couldn't properly read the file ./7.json", "@", "Error code: 10",
                       "Error string from the KVX: ./7.json: section 1 has 16 bytes, fewer than the requested "
                       "length 99", "@"]
    assert rc == 1


@pytest.mark.parametrize("lines,calls,aborts", [c[1:] for c in READER_CALLS], ids=[c[0] for c in READER_CALLS])
def test_reader_calls(probe, lines, calls, aborts):
    trace = probe.cwd / "trace.txt"
    rc, out = probe.run_text("O fixtures/checks.json\n" + "".join(line + "\n" for line in lines), "cont",
                             env={"OBJSCOPE_TRACE": str(trace)})
    assert out.count(b"Aborting on line") == aborts, out
    assert rc == (1 if aborts else 0)
    # The reader's API version is asked for before the script runs.
    assert trace.read_text().splitlines() == ["GetKVXAPIVersionNumber()"] + calls
