"""The type checks of the V family against a fixture of every kind of type:
each code's passing path and its failing path, one row each."""
import pytest

from check_rows import assert_check

FIXTURE = "types.json"


def symbol_type(name):
    return ["S " + name, "T 1"]


# code, a variable whose type passes, one whose type fails, failure text
PREDICATES = [
    (6, "v_int", "v_uint", "Error: expected is_int()."),
    (7, "v_double", "v_float", "Error: expected is_double()."),
    (15, "v_port", "v_int", "Error: expected is_ioport()."),
    (16, "v_int", "v_port", "Error: expected !is_ioport()."),
    (17, "v_cv", "v_int", "Error: expected is_volatile()."),
    (18, "v_int", "v_cv", "Error: expected !is_volatile()."),
    (19, "v_intp", "v_int", "Error: expected is_pointer()."),
    (20, "v_int", "v_voidp", "Error: expected !is_pointer()."),
    (27, "v_arr", "v_intp", "Error: expected is_array()."),
    (28, "v_intp", "v_arr", "Error: expected !is_array()."),
    (48, "v_restrict", "v_intp", "Error: expected is_restrict()."),
    (49, "v_intp", "v_restrict", "Error: expected !is_restrict()."),
    (50, "v_port", "v_int", "Error: expected is_onchip()."),
    (51, "v_int", "v_port", "Error: expected !is_onchip()."),
    (58, "v_s", "v_d", "Error: expected a struct."),
    (59, "v_d", "v_s", "Error: expected to NOT find a struct."),
    (62, "v_short", "v_ushort", "Error: expected is_short()."),
    (63, "v_uint", "v_int", "Error: expected is_uint()."),
    (64, "v_ushort", "v_short", "Error: expected is_ushort()."),
    (65, "v_schar", "v_uchar", "Error: expected is_schar()."),
    (66, "v_uchar", "v_schar", "Error: expected is_uchar()."),
    (67, "v_long", "v_int", "Error: expected is_long()."),
    (68, "v_ulong", "v_long", "Error: expected is_ulong()."),
    (70, "v_float", "v_double", "Error: expected is_float()."),
    (72, "v_u", "v_s", "Error: expected a union."),
    (73, "v_s", "v_u", "Error: expected to NOT find a union."),
    (75, "v_ldouble", "v_double", "Error: expected is_ldouble()."),
    (78, "func", "v_int", "Error: expected is_func()."),
    (80, "v_ref", "v_intp", "Error: expected type_is_reference()."),
    (81, "v_intp", "v_ref", "Error: expected !type_is_reference()."),
    (85, "v_e", "v_int", "Error: expected an enum."),
    (86, "v_int", "v_e", "Error: expected to NOT find an enum."),
    (91, "v_d", "v_s", "Error: expected a class."),
    (92, "v_s", "v_d", "Error: expected to NOT find a class."),
    (94, "v_ptm", "v_intp", "Error: expected a ptm (pointer to member)."),
    (98, "v_cv", "v_int", "Error: expected is_const."),
    (99, "v_int", "v_cv", "Error: expected !is_const."),
    (102, "v_far", "v_near", "Error: expected is_far."),
    (103, "v_near", "v_far", "Error: expected !is_far."),
    (104, "v_near", "v_far", "Error: expected is_near."),
    (105, "v_far", "v_near", "Error: expected !is_near."),
    (152, "v_myint", "v_int", "Error: the type is not a typedef."),
    (156, "v_bool", "v_int", "Error: expected is_bool()."),
]

PREDICATE_ROWS = (
    [(f"V{code}-pass", symbol_type(good), f"V {code}",
      "Verified that we have a typedef.\n" if code == 152 else "") for code, good, _, _ in PREDICATES] +
    [(f"V{code}-fail", symbol_type(bad), f"V {code}", text + "\n{A}") for code, _, bad, text in PREDICATES] + [
        # V 67 and V 68 also take the long long variants.
        ("V67-variant", symbol_type("v_llong"), "V 67", ""),
        ("V68-variant", symbol_type("v_ullong"), "V 68", ""),
        ("V76-pass", symbol_type("v_voidp") + ["T 4"], "V 76", ""),
        ("V76-fail", symbol_type("v_voidp"), "V 76", "Error: expected is_void().\n{A}"),
    ])

UDT = {name: ["T 5 %d" % n] for n, name in enumerate(["S", "U", "E", "B", "B2", "D", "dup1", "dup2"], 1)}
ON_STACK = {name: steps + ["PUSH"] for name, steps in UDT.items()}

KIND_AND_STEP_ROWS = [
    ("V1-pass", symbol_type("v_arr"), "V 1", ""),
    ("V1-fail", symbol_type("v_int"), "V 1", "Error: expected a tpk_array.\n{A}"),
    ("V2-pass", UDT["S"], "V 2", ""),
    ("V2-fail", UDT["U"], "V 2", "Error: expected a tpk_struct.\n{A}"),
    ("V4-pass", UDT["E"], "V 4", ""),
    ("V4-fail", UDT["S"], "V 4", "Error: expected a tpk_enum.\n{A}"),
    ("V5-pass", symbol_type("v_intp"), "V 5", ""),
    ("V5-fail", symbol_type("v_int"), "V 5", "Error: expected a tpk_pointer.\n{A}"),
    ("V52", ["V 52"], 'V 14 "wchar_t"', ""),
    ("V167", ["V 167"], 'V 14 "char32_t"', ""),
    ("V61", UDT["S"] + ["V 3 3 c"], "V 61", ""),
    ("V61-selects", UDT["S"] + ["V 3 3 c", "V 61"], "V 1", ""),
    ("V95", symbol_type("v_int") + ["V 95"], "V 98", ""),
    ("V96", symbol_type("v_int") + ["V 96"], "V 17", ""),
    ("V153", ["T 9 1", "V 153"], "V 6", ""),
]

NAME_AND_COUNT_ROWS = [
    ("V14-pass", UDT["S"], 'V 14 "S"', ""),
    ("V14-underscore", UDT["B2"], 'V 14 "B2"', ""),
    ("V14-fail", UDT["S"], 'V 14 "x"', "Error: expected the type to be named x, actual is S.\n{A}"),
    ("V14-unnamed", symbol_type("v_intp"), 'V 14 "x"', "Error: expected the type to be named x, actual is .\n{A}"),
    ("V14-no-quote", UDT["S"], "V 14 S", "Error: missing quoted text operand.\n{A}"),
    ("V14-unterminated", UDT["S"], 'V 14 "S', "Error: string did not end\n{A}"),
    ("V97-pass", ["T 9 1"], 'V 97 "myint"', ""),
    ("V97-fail", ["T 9 2"], 'V 97 "myint"', "Error: expected the typedef to be named myint, actual is myS.\n{A}"),
    ("V97-exact", UDT["B2"], 'V 97 "B2"', "Error: expected the typedef to be named B2, actual is .\n{A}"),
    ("V53-pass", UDT["S"], "V 53 4", ""),
    ("V53-fail", UDT["S"], "V 53 8", "Error: type's expected align is 8, actual is 4.\n{A}"),
    ("V79-pass", symbol_type("v_arr"), "V 79   4", ""),
    ("V79-fail", symbol_type("v_arr"), "V 79 3", "Error: expected 3 array elements, but found 4.\n{A}"),
    ("V79-missing", symbol_type("v_arr"), "V 79", "Error: missing number operand.\n{A}"),
    ("V157-pass", [], "V 157 2", ""),
    ("V157-fail", [], "V 157 5", "Error: expected 5 typedefs, but found 2\n{A}"),
    ("V24-pass", [], "V 24 S", "Match: found only one UDT named S\n"),
    ("V24-two", [], "V 24 dup", 'Error: expected one UDT "dup", but found 2.\n{A}Match: found only one UDT named dup\n'),
    ("V24-none", [], "V 24 Sx", 'Error: expected one UDT "Sx", but found zero.\n{A}Match: found only one UDT named Sx\n'),
    # Every UDT became current in turn: the last one stays.
    ("V24-walks", ["V 24 S"], "Z 16", "Verified that the type's size is 16 bits.\n"),
    ("V25-pass", [], "V 25 B2", "Match: found zero one UDT's named B2\n"),
    ("V25-fail", [], "V 25 S", 'Error: expected zero UDT\'s "S", but found 1.\n{A}Match: found zero one UDT\'s named S\n'),
]

MEMBER_ROWS = [
    ("V3-underscore", UDT["S"], "V 3 2 b", ""),
    ("V3-keeps-type", UDT["S"] + ["V 3 2 b"], "V 2", ""),
    ("V3-fail", UDT["S"], "V 3 1 x", 'Error: name of "x" does not match "a"\n{A}'),
    ("V3-too-small", UDT["S"], "V 3 9 a",
     'Error: mdata list is too small\n{A}Error: name of "a" does not match ""\n{A}'),
    ("V3-zero", UDT["S"], "V 3 0 a",
     'Error: mdata list is too small\n{A}Error: name of "a" does not match ""\n{A}'),
    ("V69-pass", ON_STACK["S"] + ["T 5 2"], "V 69 3 c", ""),
    ("V69-selects", ON_STACK["S"] + ["T 5 2", "V 69 3 c"], "V 79 4", ""),
    ("V69-fail", ON_STACK["S"], "V 69 3 b", 'Error: name of "b" does not match "c"\n{A}'),
    ("V69-empty-stack", UDT["S"], "V 69 1 a", "Error: the type stack is empty\n{A}"),
    ("V88-pass", ON_STACK["D"], "V 88 1 secret private", ""),
    ("V88-other-word", ON_STACK["D"], "V 88 1 secret priv", ""),
    ("V88-protected", ON_STACK["D"], "V 88 2 shared protected", ""),
    ("V88-selects", ON_STACK["D"] + ["V 88 2 shared protected"], "V 2", ""),
    ("V88-fail", ON_STACK["S"], "V 88 1 x priv",
     'Error: expected access of "priv" does not match "public"\n{A}Error: name of "x" does not match "a"\n{A}'),
    ("V88-cut-word", ON_STACK["D"], "V 88 1 secret public!",
     'Error: expected access of "public" does not match "private"\n{A}'),
    ("V90-pass", ON_STACK["D"] + ["V 90 2"], 'V 14 "S"', ""),
    ("V90-fail", ON_STACK["D"], "V 90 3", "Error: mdata list is too small\n{A}"),
    ("V9-pass", UDT["S"] + ["V 3 2 b"], "V 9", ""),
    ("V9-fail", UDT["S"] + ["V 3 1 a"], "V 9", "Error: expected is_bitfield().\n{A}"),
    ("V10-pass", UDT["S"] + ["V 3 1 a"], "V 10", ""),
    ("V10-fail", UDT["S"] + ["V 3 2 b"], "V 10", "Error: expected !is_bitfield().\n{A}"),
    ("V11-pass", UDT["S"] + ["V 3 2 b"], "V 11 4", ""),
    ("V11-static", UDT["S"] + ["V 3 4 count"], "V 11 -1", ""),
    ("V11-fail", UDT["S"] + ["V 3 2 b"], "V 11 5", "Error: expected a loc() of 5, not 4.\n{A}"),
    ("V12-pass", UDT["S"] + ["V 3 2 b"], "V 12 3", ""),
    ("V12-fail", UDT["S"] + ["V 3 2 b"], "V 12 2", "Error: expected a bitfld_size() of 2, not 3.\n{A}"),
    # Every global became current, with its type: the last is the function.
    ("V144", ["V 144"], "V 78", ""),
    ("V144-member", ["V 144", "S v_s", "T 1", "V 144"], "V 10", ""),
]

BASE_ROWS = [
    ("V13-pass", UDT["D"], "V 13 2", ""),
    ("V13-fail", UDT["D"], "V 13 3", "Error: bclass list is too small\n{A}"),
    ("V13-zero", UDT["D"], "V 13 0", "Error: bclass list is too small\n{A}"),
    ("V84-pass", ON_STACK["D"], 'V 84 1 "B" 0 false public', ""),
    ("V84-virtual", ON_STACK["D"], 'V 84 2 "B2" 8 true protected', ""),
    ("V84-selects", ON_STACK["D"] + ['V 84 1 "B" 0 false public'], 'V 14 "B"', ""),
    ("V84-fail", ON_STACK["D"], 'V 84 1 "X" 4 true private',
     'Error: expected CSU name "X", but found "B"\n{A}'
     "Error: expected offset of 4, but found 0\n{A}"
     "Error: expected is_virtual to be true, but found false\n{A}"
     'Error: expected access of "private" does not match "public"\n{A}'),
    ("V84-too-small", ON_STACK["D"], 'V 84 3 "B" 0 false public',
     'Error: the bclass list is too small\n{A}Error: expected CSU name "B", but found ""\n{A}'),
    ("V84-unterminated", ON_STACK["D"], 'V 84 1 "B 0 false public', "Error: string did not end\n{A}"),
    ("V84-empty-stack", UDT["D"], 'V 84 1 "B" 0 false public', "Error: the type stack is empty\n{A}"),
]

ETOR_ROWS = [
    ("V56-pass", UDT["E"], "V 56 2 RED 2", ""),
    ("V74-pass", UDT["E"], "V 74 3 RED 2", ""),
    ("V74-underscore", UDT["E"], "V 74 4 YELLOW -7", ""),
    ("V56-exact", UDT["E"], "V 56 3 YELLOW -7", 'Error: actual name of "_YELLOW" does not match "YELLOW"\n{A}'),
    ("V56-fail", UDT["E"], "V 56 1 RED 2",
     'Error: actual name of "GREEN" does not match "RED"\n{A}Error: actual value of "1" does not match "2"\n{A}'),
    ("V56-too-small", UDT["E"], "V 56 9 RED 2",
     'Error: etor list is too small\n{A}Error: actual name of "" does not match "RED"\n{A}'
     'Error: actual value of "0" does not match "2"\n{A}'),
    ("V74-fail", UDT["E"], "V 74 1 RED 2",
     'Error: name of "RED" does not match "BLUE"\n{A}Error: expected enum value of 2 does not match 0\n{A}'),
    ("V74-too-small", UDT["E"], "V 74 5 RED 2",
     'Error: enum list is too small\n{A}Error: name of "RED" does not match ""\n{A}'
     "Error: expected enum value of 2 does not match 0\n{A}"),
    ("V74-missing-value", UDT["E"], "V 74 3 RED", "Error: missing enumerator value operand.\n{A}"),
]

MFUNC_ROWS = [
    ("V83-virtual", ON_STACK["B"], 'V 83 1 "f" 0 public false false true false', ""),
    ("V83-static", ON_STACK["B"], 'V 83 2 "g" -1 protected false true false false', ""),
    ("V83-inline", ON_STACK["B"], 'V 83 3 "h" -1 private true false false false', ""),
    ("V83-pure", ON_STACK["B"], 'V 83 4 "p" 1 public false false true true', ""),
    ("V83-selects", ON_STACK["B"] + ['V 83 4 "p" 1 public false false true true'], "V 78", ""),
    ("V83-fail", ON_STACK["B"], 'V 83 1 "g" 3 private true true false true',
     'Error: name of "g" does not match "f"\n{A}'
     "Error: expected vtable index of 3, but found 0\n{A}"
     'Error: expected access of "private" does not match "public"\n{A}'
     'Error: expected "inline" to be true, but found false\n{A}'
     'Error: expected "static" to be true, but found false\n{A}'
     'Error: expected "virtual" to be false, but found true\n{A}'
     'Error: expected "pure" to be true, but found false\n{A}'),
    ("V83-too-small", ON_STACK["B"], 'V 83 5 "f" -1 public false false false false',
     'Error: mfunc list is too small\n{A}Error: name of "f" does not match ""\n{A}'),
    # The closing quote is searched from the name's second character.
    ("V83-short-quote", ON_STACK["B"], 'V 83 1 "" 0 public', "Error: string did not end\n{A}"),
    ("V83-empty-stack", UDT["B"], 'V 83 1 "f" 0 public false false true false',
     "Error: the type stack is empty\n{A}"),
]

ROWS = PREDICATE_ROWS + KIND_AND_STEP_ROWS + NAME_AND_COUNT_ROWS + MEMBER_ROWS + BASE_ROWS + ETOR_ROWS + MFUNC_ROWS


@pytest.mark.parametrize("setup,line,expected", [r[1:] for r in ROWS], ids=[r[0] for r in ROWS])
def test_type_check(probe, setup, line, expected):
    assert_check(probe, FIXTURE, setup, line, expected)


# Without a type package no check asks the reader.
MISSING_ROWS = [
    ("V6", "V 6", "Error: no type information is available.\n{A}"),
    ("V1", "V 1", "Error: no type information is available.\n{A}"),
    ("V95", "V 95", "Error: no type information is available.\n{A}"),
    ("V24", "V 24 S", "Error: no type information is available.\n{A}"),
    ("V3", "V 3 1 a", "Error: no type information is available.\n{A}"),
    ("V144", "V 144", "Error: no object file is open.\n{A}"),
]


@pytest.mark.parametrize("line,expected", [r[1:] for r in MISSING_ROWS], ids=[r[0] for r in MISSING_ROWS])
def test_type_check_without_a_file(probe, line, expected):
    assert_check(probe, None, [], line, expected)
