"""Sections, segments, relocations and symbols of real ELF files, compared
with what readelf finds in the same file."""
import re

import pytest

from conftest import arm, dump, gdb_section_addresses, run

FILES = ["shapes", "shapes.o", "records", "records.o", "blink.o", "blink.elf", "blink-be.o"]


def fixture(built, name):
    return arm(built, name) if name.startswith("blink") else built[name]


def readelf_sections(path):
    """[index] -> (name, type, address, offset, size, flags) from readelf -SW."""
    out = {}
    for line in run("readelf", "-SW", path).stdout.splitlines():
        m = re.match(r"\s*\[\s*(\d+)\]\s+(\S*)\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+"
                     r"([A-Za-z]*)\s+\d+\s+\d+\s+\d+$", line)
        if m and int(m.group(1)) > 0:
            out[int(m.group(1))] = (m.group(2), m.group(3), int(m.group(4), 16), int(m.group(5), 16),
                                    int(m.group(6), 16), m.group(7))
    return out


def readelf_bytes(path, name):
    text = run("readelf", "-x", name, path).stdout
    return "".join("".join(m.group(1).split()) for m in re.finditer(r"^\s+0x[0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4})",
                                                                       text, re.M))


@pytest.mark.parametrize("name", FILES)
def test_sections_match_readelf(built, name):
    path = fixture(built, name)
    ours = dump(path).sections()
    theirs = readelf_sections(path)
    assert sorted(ours) == sorted(theirs), "the null section is left out, every other one is there"
    # The allocated sections of an object file all start at 0 in the file;
    # the reader places them one after the other, as gdb does.
    placed = gdb_section_addresses(path) if name.endswith(".o") else {}
    for n, (sname, stype, address, offset, size, flags) in theirs.items():
        f = ours[n]
        assert f[1] == sname
        assert int(f[2], 16) == size, sname
        assert int(f[3], 16) == (placed.get((sname, offset), address) if "A" in flags else address), sname
        assert int(f[5], 16) == offset, sname
        assert f[7] == ("W" if "W" in flags else "-") + ("A" if "A" in flags else "-") + ("X" if "X" in flags else "-")
        if stype == "NOBITS":
            assert f[8] == "-", f"{sname} has no bytes in the file"
        elif size and stype in ("PROGBITS", "ARM_ATTRIBUTES", "NOTE", "INIT_ARRAY", "FINI_ARRAY"):
            assert f[8] == readelf_bytes(path, sname), sname


def test_section_flags_give_kind_and_alignment(built):
    sections = {f[1]: int(f[6], 16) for f in dump(built["records"])["section"]}
    assert sections[".text"] & 0xFF == 0x20 and sections[".data"] & 0xFF == 0x40
    assert sections[".bss"] & 0xFF == 0x80 and sections[".comment"] & 0xFF == 0x02
    assert sections[".text"] >> 8 & 0xF == 4  # 16-byte aligned


def test_data_loads_in_flash_but_runs_in_ram(built):
    path = arm(built, "blink.elf")
    sections = {f[1]: f for f in dump(path)["section"]}
    lma = {}
    for line in run("arm-none-eabi-objdump", "-h", path).stdout.splitlines():
        m = re.match(r"\s*\d+\s+(\S+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+([0-9a-f]+)", line)
        if m:
            lma[m.group(1)] = (int(m.group(2), 16), int(m.group(3), 16))
    data = sections[".data"]
    assert int(data[3], 16) == lma[".data"][0] == 0x20000000
    assert int(data[4], 16) == lma[".data"][1] != lma[".data"][0]
    assert 0x08000000 <= int(data[4], 16) < 0x08010000
    assert int(sections[".text"][4], 16) == int(sections[".text"][3], 16) == 0x08000000


def test_segments_are_the_program_headers(built):
    path = arm(built, "blink.elf")
    ours = dump(path)["segment"]
    theirs = [line.split() for line in run("readelf", "-lW", path).stdout.splitlines()
              if re.match(r"\s+(LOAD|EXIDX|GNU_STACK|NOTE)\s+0x", line)]
    assert [f[1] for f in ours] == [t[0] for t in theirs]
    for f, t in zip(ours, theirs):
        assert int(f[3], 16) == int(t[2], 16) and int(f[4], 16) == int(t[3], 16) and int(f[2], 16) == int(t[5], 16)


def readelf_relocations(path):
    """{relocation section name: [(offset, info)]}"""
    out, current = {}, None
    for line in run("readelf", "-rW", path).stdout.splitlines():
        m = re.match(r"Relocation section '(\S+)' at offset 0x[0-9a-f]+ contains (\d+) entr", line)
        if m:
            current = out.setdefault(m.group(1), [])
            continue
        m = re.match(r"([0-9a-f]{8,16})\s+([0-9a-f]{8,16})\s+\S+", line)
        if m and current is not None:
            current.append((int(m.group(1), 16), int(m.group(2), 16)))
    return out


@pytest.mark.parametrize("name", ["shapes.o", "records.o", "blink.o", "blink-be.o"])
def test_relocations_match_readelf(built, name):
    path = fixture(built, name)
    d = dump(path)
    names = {int(f[0]): f[1] for f in d["section"]}
    symbols = d.symbols()
    ours = {}
    for f in d["reloc"]:
        ours.setdefault(names[int(f[0])], []).append(f)
    theirs = readelf_relocations(path)
    assert theirs, "the fixture has relocations"
    wide = "shapes" in name or "records" in name
    for section, rows in theirs.items():
        target = re.sub(r"^\.rela?", "", section)
        assert len(ours[target]) == len(rows), section
        for f, (offset, info) in zip(ours[target], rows):
            sym, rtype = (info >> 32, info & 0xFFFFFFFF) if wide else (info >> 8, info & 0xFF)
            assert int(f[1], 16) == offset and int(f[2]) == rtype
            if f[3] == "0":  # against a section: the index is its section number
                assert int(f[4]) == int(symbols[sym][3]) and symbols[sym][5] == "6"
            else:
                assert int(f[4]) == sym


def readelf_symbols(path):
    out = {}
    for line in run("readelf", "-sW", path).stdout.splitlines():
        if line.startswith("Symbol table '.dynsym'"):
            break  # .symtab comes second in the output of an executable
        m = re.match(r"\s*(\d+): ([0-9a-f]+)\s+(\d+|0x[0-9a-f]+)\s+(\S+)\s+(\S+)\s+\S+\s+(\S+)\s*(.*)$", line)
        if m and int(m.group(1)) > 0:
            out[int(m.group(1))] = m.groups()[1:]
    return out


def readelf_symtab(path):
    out, inside = {}, False
    for line in run("readelf", "-sW", path).stdout.splitlines():
        if line.startswith("Symbol table"):
            inside = "'.symtab'" in line
            continue
        m = re.match(r"\s*(\d+): ([0-9a-f]+)\s+(\d+|0x[0-9a-f]+)\s+(\S+)\s+(\S+)\s+\S+\s+(\S+)\s*(.*)$", line)
        if inside and m and int(m.group(1)) > 0:
            out[int(m.group(1))] = m.groups()[1:]
    return out


KINDS = {"FUNC": "4", "OBJECT": "1", "TLS": "1", "COMMON": "1", "FILE": "6", "SECTION": "6", "IFUNC": "4"}
SPECIAL = {"UND": 0, "ABS": 65521, "COM": 65522}


@pytest.mark.parametrize("name", FILES)
def test_symbols_in_table_order_match_readelf(built, name):
    path = fixture(built, name)
    ours = dump(path).symbols()
    theirs = readelf_symtab(path)
    assert sorted(ours) == sorted(theirs)
    for k, (value, size, stype, bind, ndx, sname) in theirs.items():
        f = ours[k]
        shown = f[2] if f[1] in ("$CODE16", "$CODE32") else f[1]
        assert shown == sname, k
        if f[1] in ("$CODE16", "$CODE32"):
            assert (f[1], sname[:2]) in (("$CODE16", "$t"), ("$CODE32", "$a"))
        assert int(f[3]) == SPECIAL.get(ndx, None if ndx in SPECIAL else int(ndx) if ndx.isdigit() else -1), sname
        assert f[4] == ("2" if bind == "LOCAL" else "1"), sname
        kind = KINDS.get(stype) or ("5" if ndx == "ABS" else "2")
        assert f[5] == kind, sname
        assert int(f[6], 16) == int(value, 16), sname


def test_thumb_functions_have_even_addresses(built):
    symbols = {f[1]: f for f in dump(arm(built, "blink.elf"))["symbol"]}
    step = symbols["step"]
    assert int(step[6], 16) & 1 == 1, "the value is the symbol's, as readelf shows it"
    address = int(re.match(r"addr:(0x[0-9a-f]+)", step[7]).group(1), 16)
    assert address == int(step[6], 16) - 1 and step[8] == "10"
    assert symbols["counter"][8] == "00" and "$CODE16" in symbols and "$d" in symbols


def test_static_symbols_name_their_file(built):
    symbols = {f[1]: f for f in dump(built["records"])["symbol"]}
    assert symbols["on_event"][4] == "2" and symbols["on_event"][9] == "records.c"
    assert symbols["main"][4] == "1" and symbols["main"][9] == "-"


def test_sorted_lists_and_demangled_function_order(built):
    d = dump(built["shapes"])
    names = [f[0] for f in d["byname"]]
    assert names == sorted(names, key=lambda n: n.encode())
    funcs = [f[0] for f in d["func"]]
    assert "_ZNK6Square4areaEv" in funcs and "main" in funcs
    # In the order of the names without their parameters: "Shape::sides" < "Square::area" < "bump"
    assert funcs.index("_ZNK5Shape5sidesEv") < funcs.index("_ZNK6Square4areaEv") < funcs.index("_Z4bumpi")
    assert len(funcs) == sum(1 for f in d["symbol"] if f[5] == "4")


def test_header_fields(built):
    h = dump(built["records"])["header"][0]
    assert h[:3] == ["62", "0", "2"] and h[5] == "3" and h[6] == "0"
    entry = re.search(r"Entry point address:\s+(0x[0-9a-f]+)", run("readelf", "-h", built["records"]).stdout)
    assert int(h[3], 16) == int(entry.group(1), 16)
    be = dump(arm(built, "blink-be.o"))["header"][0]
    assert be[:3] == ["40", "1", "1"]
    flags = re.search(r"Flags:\s+(0x[0-9a-f]+)", run("readelf", "-h", built["blink-be.o"]).stdout)
    assert int(be[4], 16) == int(flags.group(1), 16)


def test_archive_members_read_as_elf(built):
    member = dump(built["libparts.a"], "records.o")
    alone = dump(built["records.o"])
    assert member.records == alone.records
    assert dump(arm(built, "libblink.a"), "blink.o").records == dump(built["blink.o"]).records
