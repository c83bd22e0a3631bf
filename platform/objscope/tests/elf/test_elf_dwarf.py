"""DWARF debug information of real files: line rows against readelf -wL,
type sizes and member offsets against the compiler's own sizeof and
offsetof, C++ and C type details, locals and their locations, frames from
the call-frame information, and relocatable objects."""
import os
import re

import pytest

from conftest import arm, dump, run


def readelf_rows(path):
    """(file base name, line, address, statement) of every row of readelf -wL."""
    rows = set()
    for line in run("readelf", "-wL", path).stdout.splitlines():
        m = re.match(r"^(\S+)\s+(\d+)\s+(0x[0-9a-f]+|0)(?:\s+\d+)?\s*(x?)\s*$", line)
        if m:
            rows.add((os.path.basename(m.group(1)), int(m.group(2)), int(m.group(3), 16), m.group(4) == "x"))
    return rows


@pytest.mark.parametrize("name", ["records", "shapes", "records-O2", "records.o", "blink.elf", "blink.o"])
def test_line_rows_match_readelf(built, name):
    path = arm(built, name) if name.startswith("blink") else built[name]
    d = dump(path)
    ours = {(os.path.basename(f[1]), int(f[2]), int(f[3], 16), f[5] == "1") for f in d["line"]}
    theirs = readelf_rows(path)
    assert ours, "the functions have line rows"
    assert ours <= theirs
    # Every row of readelf inside one of our functions is one of ours.
    functions = [(int(m.group(1), 16), int(m.group(2), 16)) for f in d["symbol"] if f[5] == "4" and f[1] in
                 {g[0] for g in d["line"]} for m in [re.search(r"\[(0x[0-9a-f]+)-(0x[0-9a-f]+)\)", f[7])] if m]
    inside = {r for r in theirs if any(low <= r[2] < high for low, high in functions)}
    if not name.endswith(".o"):  # in an object file every section starts at 0
        assert inside <= ours


def udts(d):
    return {f[0]: f for f in d["udt"]}


def members(d, udt):
    return {f[1]: f for f in d["member"] if f[0] == udt}


def test_sizes_and_offsets_match_the_compiler(built):
    layout = dict(line.split() for line in run(built["layout"]).stdout.splitlines())
    c = dump(built["records"])
    cpp = dump(built["shapes"])
    for name, d in (("Flags", cpp), ("Shape", cpp), ("Square", cpp), ("record", c)):
        assert int(udts(d)[name][2]) == 8 * int(layout[name]), name
    record = members(c, "record")
    for field in ("id", "name", "handler", "next", "values"):
        assert int(record[field][2]) == int(layout["record." + field]), field


def test_cpp_classes(built):
    d = dump(built["shapes"])
    u = udts(d)
    assert u["Shape"][1] == "14" and u["Flags"][1] == "13" and u["Colour"][1] == "11"
    shape = members(d, "Shape")
    assert shape["_vptr.Shape"][5:7] == ["1", "1"], "artificial, with the vtable location"
    assert shape["count"][2] == "-1", "a static member"
    assert shape["colour"][3] == "1" and members(d, "Square")["side"][3] == "2", "protected, private"
    methods = {(f[0], f[1]): f for f in d["method"]}
    # GCC marks pure virtual functions as plain virtual ones.
    assert methods[("Shape", "area")][4] == "0100" and methods[("Shape", "area")][3] == "3"
    assert methods[("Shape", "sides")][4] == "0100" and methods[("Square", "sides")][3] == "2"
    assert methods[("Shape", "sides")][5] == "int (void) const"
    assert [f[1:] for f in d["base"]] == [["class Shape", "0", "0", "0"]]
    assert [f[1:] for f in d["enumerator"] if f[0] == "Colour"] == [["red", "0"], ["green", "5"], ["blue", "6"]]
    assert [int(f[4]) for f in d["member"] if f[0] == "Flags"] == [1, 3, 4], "bit field sizes"
    assert ["Meters", "double"] in d["typedef"]
    assert len(d["udt"]) == len(u), "each type is listed once"


def test_dwarf4_and_dwarf5_give_the_same_types(built):
    five, four = dump(built["shapes"]), dump(built["shapes-dwarf4"])
    for kind in ("udt", "member", "method", "base", "enumerator", "typedef"):
        assert sorted(five[kind]) == sorted(four[kind]), kind


def test_c_function_pointers_and_varargs(built):
    d = dump(built["records"])
    record = members(d, "record")
    assert record["handler"][7] == "handler_fn" and ["handler_fn", "int (*)(int, const char *)"] in d["typedef"]
    assert record["next"][7] == "struct record *" and record["name"][7] == "char [13]"
    # Types that DWARF leaves unnamed are named by their spelling (C: tagged).
    assert record["next"][8] == "struct record *" and record["name"][8] == "char [13]"
    assert members(dump(built["shapes"]), "Shape")["_vptr.Shape"][8] == "int (**)(...)", "C++: untagged"
    symbols = {f[1]: f for f in d["symbol"]}
    assert symbols["sum_all"][10] == "int (int, ...)"
    assert symbols["first_record"][10] == "struct record"


def locals_of(d, function):
    return {f[1]: f for f in d["local"] if f[0] == function}


def test_locals_and_locations(built):
    d = dump(built["shapes"])
    bump = locals_of(d, "_Z4bumpi")
    assert list(bump) == ["by", "before", "scaled"], "parameters first, then variables, blocks included"
    assert bump["by"][5] == "3" and bump["before"][5] == "1" and bump["by"][4] == "3"
    assert re.fullmatch(r"cfa:-\d+", bump["by"][7]), "-O0 keeps it in the frame, against the CFA"
    assert re.fullmatch(r"cfa:-\d+\[0x[0-9a-f]+-0x[0-9a-f]+\)", bump["scaled"][7]), "live in its block only"
    o2 = locals_of(dump(built["records-O2"]), "sum_all")
    assert o2["count"][7].startswith("reg:")
    assert o2["total"][7].count("[") > 1, "a location list"
    symbols = {f[1]: f for f in dump(built["records"])["symbol"]}
    assert symbols["first_record"][7].startswith("addr:" + symbols["first_record"][6])


def test_source_files_are_the_compilation_units(built):
    files = {f[0]: f[1].split(",") for f in dump(built["records"])["file"]}
    assert set(files["/src/records.c"]) == {"sum_all", "on_event", "main"}


def test_frames_from_call_frame_information(built):
    d = dump(built["records"])
    frames = [f for f in d["frame"] if f[0] == "main"]
    # push rbp; mov rbp, rsp: the return address is found from rsp, then from rbp.
    assert frames[0][3:] == ["breg:7:0", "reg:6"]
    assert frames[1][3:] == ["breg:7:8", "breg:7:0"]
    assert frames[2][3:] == ["breg:6:8", "breg:6:0"]
    assert all(int(a[2], 16) == int(b[1], 16) for a, b in zip(frames, frames[1:])), "rows follow one another"
    info = {f[0]: f for f in d["frameinfo"]}
    assert info["main"][1:3] == ["6", "16"] and int(info["main"][3], 16) & (1 << 6)
    saves = [f for f in d["save"] if f[0] == "main" and f[3] == "6"]
    assert saves and saves[0][4] == "breg:7:0"


def test_arm_thumb_frames_and_attributes(built):
    d = dump(arm(built, "blink.elf"))
    frames = [f for f in d["frame"] if f[0] == "step"]
    assert frames and frames[0][3] == "reg:14", "the return address is still in lr"
    assert [f[0] for f in d["vendor"]] == ["aeabi"]
    symbols = {f[1]: f for f in d["symbol"]}
    assert symbols["step"][10] == "int (int)" and symbols["counter"][10] == "int"
    lines = [int(f[3], 16) for f in d["line"] if f[0] == "step"]
    assert lines and lines[0] == int(symbols["step"][6], 16) - 1, "rows start at the even address"


def test_relocatable_objects_read_like_linked_ones(built):
    linked, obj = dump(built["records"]), dump(built["records.o"])
    for kind in ("udt", "member", "typedef"):
        assert sorted(linked[kind]) == sorted(obj[kind]), kind
    # Sections of an object file start at 0: ranges differ from the linked file's.
    def unranged(d):
        return [f[1:7] + [re.sub(r"\[.*?\)", "", f[7])] + f[8:] for f in d["local"]]
    assert unranged(obj) == unranged(linked)
    assert {f[1] for f in obj["file"]} == {f[1] for f in linked["file"]}
    big = dump(arm(built, "blink-be.o"))
    assert sorted(big["member"]) == sorted(dump(built["blink.o"])["member"])
    assert [f[1:3] for f in big["local"]] == [f[1:3] for f in dump(built["blink.o"])["local"]]
