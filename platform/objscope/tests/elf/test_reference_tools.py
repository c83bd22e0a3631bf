"""What the reader answers for programs compiled here, one behaviour per
row, against what readelf, llvm-dwarfdump or gdb say about the same file:
object files with code in several sections, debug relocations of other
machines, compressed debug sections, clang's DWARF 5, functions in hot and
cold parts and their clones, symbols that name the same code, dynamic
relocations, C++ names of internal linkage, stack locals, globals, ARM
register saves, thread-local variables, location lists with
DW_OP_GNU_uninit, and values beyond 32 bits."""
import re
import shutil

import pytest

from conftest import SOURCES, dump, gdb, run
from hly_testing import process

GCC_FLAGS = ["-g", f"-fdebug-prefix-map={SOURCES}=/src"]


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """Builds each fixture when a row first asks for it."""
    out = tmp_path_factory.mktemp("reference")
    made = {}

    def make(name, *command):
        if name not in made:
            made[name] = out / name
            run(*command, "-o", made[name])
        return made[name]

    def build(name):
        c, cpp, aliases = SOURCES / "parts.c", SOURCES / "parts.cpp", SOURCES / "aliases.cpp"
        free, limits = SOURCES / "freestanding.c", SOURCES / "limits.c"
        rules = {
            "cpp-O0.o": ["g++", *GCC_FLAGS, "-O0", "-c", cpp],
            "cpp-O0": ["g++", *GCC_FLAGS, "-O0", cpp],
            "c-O2.o": ["gcc", *GCC_FLAGS, "-O2", "-c", c],
            "c-O2": ["gcc", *GCC_FLAGS, "-O2", c],
            "c-O0": ["gcc", *GCC_FLAGS, "-O0", c],
            "c-gz.o": ["gcc", *GCC_FLAGS, "-O2", "-gz", "-c", c],
            "c-gz": ["gcc", *GCC_FLAGS, "-O2", "-gz", c],
            "clang-c": ["clang", "-g", "-O0", c],
            "clang-cpp.o": ["clang++", "-g", "-O0", "-c", cpp],
            "clang-thumb.o": ["clang", "--target=thumbv7m-none-eabi", "-ffreestanding", "-g", "-O1", "-c", free],
            "limits.o": ["gcc", *GCC_FLAGS, "-O2", "-c", limits],
            "aliases-O0": ["g++", *GCC_FLAGS, "-O0", aliases],
            "libaliases.so": ["g++", *GCC_FLAGS, "-O2", "-fPIC", "-shared", aliases],
        }
        if name == "c-objcopy":
            path = out / name
            run("objcopy", "--compress-debug-sections", build("c-O2"), path)
            made[name] = path
            return path
        if name.startswith("uninit-dwarf"):
            name += ".o"
            return uninit_fixture(name)
        if name.startswith("target-"):
            return make(name, "clang", f"--target={name[7:-2]}", "-ffreestanding", "-g", "-O1", "-c", free)
        if name.startswith("thumb"):
            if not shutil.which("arm-none-eabi-gcc"):
                pytest.skip("arm-none-eabi-gcc is not installed")
            return make(name, "arm-none-eabi-gcc", "-mthumb", "-mcpu=cortex-m3", *GCC_FLAGS, "-O0",
                        "-ffreestanding", "-c", SOURCES / "blink.c")
        return make(name, *rules[name])

    def uninit_fixture(name):
        # GCC marks a value not yet set with DW_OP_GNU_uninit (under
        # -fvar-tracking-uninit, in few places): mark the first register
        # entry of a location list so, as GCC writes it.
        version = name[len("uninit-dwarf"):-2]
        name = name[:-2]
        assembly = out / f"parts-dwarf{version}.s"
        run("gcc", *GCC_FLAGS, "-O2", f"-gdwarf-{version}", "-dA", "-S", c_source(), "-o", assembly)
        text, count = re.subn(r"(\t(?:\.value|\.uleb128)\s+)0x1(\s+# Location expression size\n"
                              r"\t\.byte\s+0x5[0-9a-f]\s+# DW_OP_reg\d+\n)",
                              r"\g<1>0x2\g<2>\t.byte\t0xf0\n", assembly.read_text(), count=1)
        assert count == 1, "GCC wrote a location list with a register entry"
        assembly.write_text(text)
        return make(name, "gcc", assembly)

    def c_source():
        return SOURCES / "parts.c"

    return build


def records(path, kind):
    return dump(path)[kind]


def functions(path):
    return {f[1]: f for f in records(path, "symbol") if f[5] == "4"}


def first_address(location):
    return int(re.match(r"addr:(0x[0-9a-f]+)", location).group(1), 16)


def gdb_address(path, name):
    m = re.search(r'^Symbol "[^"]*" is .*?at (?:address )?(0x[0-9a-f]+)', gdb(path, f"info address {name}"), re.M)
    return int(m.group(1), 16) if m else None


def readelf_line_rows(path):
    """{(line, address)} of every row of readelf -wL."""
    rows = set()
    for line in run("readelf", "-wL", path).stdout.splitlines():
        m = re.match(r"^\S+\s+(\d+)\s+(0x[0-9a-f]+)", line)
        if m:
            rows.add((int(m.group(1)), int(m.group(2), 16)))
    return rows


def dwarfdump_entries(path):
    """The DIEs of llvm-dwarfdump --debug-info: [(tag, {attribute: text})]."""
    entries = []
    for line in run("llvm-dwarfdump", "--debug-info", path).stdout.splitlines():
        m = re.match(r"^0x[0-9a-f]+:\s+(DW_TAG_\w+)", line)
        if m:
            entries.append((m.group(1), {}))
            continue
        m = re.match(r"^\s+(DW_AT_\w+)\s+\((.*)\)$", line)
        if m and entries:
            entries[-1][1][m.group(1)] = m.group(2)
    return entries


def dwarfdump_ranges(path, name):
    """The address ranges of the subprogram `name`."""
    text = run("llvm-dwarfdump", "--debug-info", f"--name={name}", path).stdout
    return [(int(a, 16), int(b, 16)) for a, b in re.findall(r"\[(0x[0-9a-f]+), (0x[0-9a-f]+)\)", text)]


def objlister(path, *options):
    status, out, err = process.run("objlister", *options, path, timeout=120)
    assert status == 0, err.decode()
    return out.decode()


def symquery(tmp_path, path, *commands):
    script = tmp_path / "commands.txt"
    script.write_text("".join(f"{c}\n" for c in [f"symbol-file {path}", *commands]))
    status, out, _ = process.run("symquery", script, timeout=60)
    return status, out.decode()


def objlister_symbol(text, name):
    """The lines of the global symbol `name` in objlister's dump."""
    m = re.search(rf"^  Symbol \d+:\n    name: {re.escape(name)}(?:\(\))?\n(.*?)(?=^  Symbol \d+:|^End )", text,
                  re.M | re.S)
    assert m, name
    return m.group(1)


# --- object files with code in several sections ----------------------------

@pytest.mark.parametrize("name", ["cpp-O0.o", "c-O2.o", "clang-cpp.o"])
def test_object_file_functions_lie_where_gdb_places_them(files, name):
    path = files(name)
    found = {n: f for n, f in functions(path).items() if f[7].startswith("addr:")}
    ours = {n: first_address(f[7]) for n, f in found.items()}
    # gdb knows a function of internal linkage by its source name.
    theirs = {n: next(a for a in (gdb_address(path, n), gdb_address(path, f[2]), "none") if a is not None)
              for n, f in found.items()}
    assert len(set(ours.values())) == len(ours), "no two functions share an address"
    assert ours == theirs


@pytest.mark.parametrize("obj, linked", [("cpp-O0.o", "cpp-O0"), ("c-O2.o", "c-O2")])
def test_object_file_functions_read_like_the_linked_ones(files, obj, linked):
    """Every function of the object has the line rows, locals, frames and
    saves of the same function in the executable, addresses apart; those
    of the executable are readelf's."""
    def details(path):
        out = {}
        for kind in ("line", "local", "frame", "save", "frameinfo"):
            for f in records(path, kind):
                out.setdefault((kind, f[0]), []).append(tuple(re.sub(r"0x[0-9a-f]+", "A", x) for x in f[1:]))
        return out
    ours, theirs = details(files(obj)), details(files(linked))
    shared = [k for k in ours if k[1] in {f[1] for f in records(files(obj), "symbol")}]
    assert shared and all(ours[k] == theirs.get(k) for k in shared)
    rows = {(int(f[2]), int(f[3], 16)) for f in records(files(linked), "line")}
    assert rows <= readelf_line_rows(files(linked))


# --- debug relocations of every machine --------------------------------------

def dwarfdump_line_rows(path):
    rows = set()
    for line in run("llvm-dwarfdump", "--debug-line", path).stdout.splitlines():
        m = re.match(r"^(0x[0-9a-f]{16})\s+(\d+)\s+(\d+)", line)
        if m:
            rows.add((int(m.group(2)), int(m.group(1), 16)))
    return rows


@pytest.mark.parametrize("target", ["riscv64-linux-gnu", "riscv32-unknown-elf", "powerpc-linux-gnu",
                                    "powerpc64le-linux-gnu", "s390x-linux-gnu",
                                    "mipsel-linux-gnu", "mips64el-linux-gnuabi64"])
def test_debug_relocations_of_other_machines_give_llvm_dwarfdumps_rows(files, target):
    path = files(f"target-{target}.o")
    ours = {(int(f[2]), int(f[3], 16)) for f in records(path, "line") if f[0] == "work"}
    assert ours and ours <= dwarfdump_line_rows(path)
    assert {f[1]: f[10] for f in records(path, "symbol")}["global_value"] == "int"


def test_an_unknown_debug_relocation_fails_the_read_naming_type_and_machine(files):
    path = files("target-hexagon.o")
    listing = run("readelf", "-rW", path).stdout
    listing = listing[listing.index("Relocation section '.rela.debug_"):]
    m = re.search(r"^[0-9a-f]{8}\s+[0-9a-f]{6}([0-9a-f]{2}) unrecognized", listing, re.M)
    assert m, "readelf knows no name for hexagon's debug relocations either"
    result = dump(path, check=False)
    machine = re.search(r"Machine:\s+(.*)", run("readelf", "-h", path).stdout).group(1)
    assert "DSP6" in machine
    assert result.returncode == 1
    assert f"unknown relocation type {int(m.group(1), 16)} for machine 164 in .rela.debug_" in result.stdout


# --- compressed debug sections -------------------------------------------------

@pytest.mark.parametrize("name, twin", [("c-gz.o", "c-O2.o"), ("c-gz", "c-O2"), ("c-objcopy", "c-O2")])
def test_compressed_debug_sections_answer_as_their_uncompressed_twin(files, name, twin):
    path = files(name)
    assert re.search(r"\.debug_info\s+PROGBITS\s+.* C ", run("readelf", "-SW", path).stdout), "compressed"
    for kind in ("line", "local", "udt", "frame"):
        assert records(path, kind) == records(files(twin), kind), kind
    ours = {(int(f[2]), int(f[3], 16)) for f in records(path, "line")}
    assert ours and (name.endswith(".o") or ours <= readelf_line_rows(path))
    assert functions(path)["window"][10] == "int (int)"


# --- clang ---------------------------------------------------------------------

@pytest.mark.parametrize("name, variable", [("clang-c", "table"), ("clang-thumb.o", "global_value")])
def test_clang_globals_have_llvm_dwarfdumps_type_and_gdbs_address(files, name, variable):
    path = files(name)
    symbol = {f[1]: f for f in records(path, "symbol")}[variable]
    die = next(a for t, a in dwarfdump_entries(path) if t == "DW_TAG_variable" and a.get("DW_AT_name") == f'"{variable}"')
    assert "DW_OP_addrx" in die["DW_AT_location"], "clang's DWARF 5 names the address by an index"
    assert symbol[10].replace(" ", "") == re.search(r'"(.*)"', die["DW_AT_type"]).group(1)
    if not name.endswith(".o"):
        assert first_address(symbol[7]) == gdb_address(path, variable)


# --- functions in hot and cold parts, and clones ---------------------------------

def test_a_function_in_hot_and_cold_parts_keeps_its_rows(files):
    path = files("c-O2")
    ranges = dwarfdump_ranges(path, "split")
    assert len(ranges) == 2, "GCC splits the function in two"
    split = functions(path)["split"]
    assert split[10] == "int (int)"
    ours = {(int(f[2]), int(f[3], 16)) for f in records(path, "line") if f[0] == "split"}
    theirs = {r for r in readelf_line_rows(path) if any(low <= r[1] < high for low, high in ranges)}
    assert ours == theirs


def test_a_gcc_clone_has_the_type_gdb_gives_its_function(files):
    path = files("c-O2")
    clone = next(f for n, f in functions(path).items() if n.startswith("scale."))
    assert clone[2] == "scale"
    assert "type = " + clone[10] == gdb(path, "whatis scale").strip()


# --- symbols that name the same code ----------------------------------------------

X86_64_REGISTERS = {**{name: n for n, name in enumerate(["rax", "rdx", "rcx", "rbx", "rsi", "rdi", "rbp", "rsp"])},
                    **{f"r{n}": n for n in range(8, 16)}, "ra": 16}


def dwarfdump_function_at(path, address):
    """The subprogram llvm-dwarfdump finds at `address`: its compilation
    unit's name, its address ranges, and the names of its parameters and of
    its variables (those of its lexical blocks included), in order."""
    found = run("llvm-dwarfdump", f"--lookup={hex(address)}", path).stdout
    unit = re.search(r'DW_TAG_compile_unit\n(?:\s+DW_AT_.*\n)*?\s+DW_AT_name\t\("(.*)"\)', found).group(1)
    offset = re.search(r"^(0x[0-9a-f]+):\s+DW_TAG_subprogram", found, re.M).group(1)
    text = run("llvm-dwarfdump", f"--debug-info={offset}", "-c", path).stdout
    entries = []  # [depth, tag, {attribute: value}]
    for line in text.splitlines():
        m = re.match(r"^0x[0-9a-f]+:( +)(DW_TAG_\w+)", line)
        if m:
            entries.append([len(m.group(1)), m.group(2), {}])
        m = re.match(r"^\s+(DW_AT_\w+)\t\((.*)\)$", line)
        if m and entries:
            entries[-1][2][m.group(1)] = m.group(2)
    top = entries[0][2]
    if "DW_AT_low_pc" in top:
        ranges = [(int(top["DW_AT_low_pc"], 16), int(top["DW_AT_high_pc"], 16))]
    else:
        ranges = [(int(a, 16), int(b, 16)) for a, b in re.findall(r"\[(0x[0-9a-f]+), (0x[0-9a-f]+)\)",
                                                                    text[:text.index("DW_TAG", text.index("DW_TAG") + 1)])]
    parameters, variables = [], []
    # Only the subprogram's own entries and those of its lexical blocks.
    scope = [entries[0][0]]
    for depth, tag, attributes in entries[1:]:
        while depth <= scope[-1]:
            scope.pop()
        if depth != scope[-1] + 2:
            continue
        name = re.search(r'"(.*)"', attributes.get("DW_AT_name", attributes.get("DW_AT_abstract_origin", "")))
        if tag == "DW_TAG_formal_parameter" and len(scope) == 1:
            parameters.append(name.group(1))
        elif tag == "DW_TAG_variable" and "DW_AT_declaration" not in attributes:
            variables.append(name.group(1))
        elif tag == "DW_TAG_lexical_block":
            scope.append(depth)
    return unit, ranges, parameters + variables


def readelf_frames(path, registers):
    """The call-frame rows of readelf -wF: {FDE start: (FDE end, [(row
    address, {register: CFA offset it is saved at})])}; `registers` gives the
    DWARF number of readelf's column names.  An FDE without rows of its own
    has its CIE's."""
    fdes, initial, columns = {}, {}, []
    rows = cie = None
    for line in run("readelf", "-wF", path).stdout.splitlines():
        m = re.match(r"^([0-9a-f]{8}) [0-9a-f]+ [0-9a-f]+ CIE", line)
        if m:
            cie, rows = m.group(1), []
            continue
        m = re.search(r"FDE cie=(\S+) pc=([0-9a-f]+)\.\.([0-9a-f]+)", line)
        if m:
            cie, rows = None, []
            fdes[int(m.group(2), 16)] = (int(m.group(3), 16), rows, m.group(1))
            continue
        if line.strip().startswith("LOC"):
            columns = line.split()[2:]
            continue
        cells = line.split()
        if rows is not None and len(cells) == len(columns) + 2 and re.match(r"[0-9a-f]+$", cells[0]):
            saved = {registers[c]: int(rule[1:]) for c, rule in zip(columns, cells[2:]) if rule.startswith("c")}
            if cie:
                initial[cie] = saved
            else:
                rows.append((int(cells[0], 16), saved))
    return {start: (end, rows or [(start, initial.get(cie, {}))]) for start, (end, rows, cie) in fdes.items()}


def gdb_function_at(path, address):
    """The source function gdb finds at `address`, without its parameters."""
    m = re.search(r"^0x[0-9a-f]+ is in (.*) \(\S+:\d+\)\.$", gdb(path, f"list *{hex(address)}"), re.M)
    name, depth = m.group(1), 0
    for i in range(len(name) - 1, -1, -1):
        depth += {")": 1, "(": -1}.get(name[i], 0)
        if depth == 0:
            return name[:i]
    return name


def gdb_type_of(path, name):
    """gdb's whatis of the function `name`, the object pointer of a member
    function left out (the reader lists the parameters the source has)."""
    m = re.match(r"^type = (.*?) \((.*)\)$", gdb(path, f"whatis '{name}'").strip())
    result, parameters = m.group(1), m.group(2).split(", ")
    if parameters[0].endswith("* const"):
        parameters = parameters[1:] or ["void"]
    return f"{result} ({', '.join(parameters)})"


@pytest.mark.parametrize("name, alias", [
    ("aliases-O0", "_ZN7CounterC1Ei"),                 # complete-object constructor (C2 described)
    ("libaliases.so", "_ZN7CounterD1Ev"),              # complete-object destructor (D2 described)
    ("aliases-O0", "_ZN12_GLOBAL__N_14SinkC2Ei"),      # internal linkage: no linkage name, two symbols
    ("libaliases.so", "_ZN12_GLOBAL__N_14SinkD2Ev"),   # the same, its destructor in hot and cold parts
    ("libaliases.so", "_ZL5add_bii"),                  # identical code folded into add_a's
    ("libaliases.so", "_Z3fibi.localalias"),           # the local name of a global function
])
def test_every_symbol_of_a_function_has_the_details_of_the_code_there(files, name, alias):
    path = files(name)
    symbol = functions(path)[alias]
    address = first_address(symbol[7])
    unit, ranges, names = dwarfdump_function_at(path, address)
    assert symbol[2] == gdb_function_at(path, address)
    assert symbol[10] == gdb_type_of(path, alias)
    assert [f[1] for f in records(path, "local") if f[0] == alias] == names
    rows = {(int(f[2]), int(f[3], 16)) for f in records(path, "line") if f[0] == alias}
    assert rows and rows == {r for r in readelf_line_rows(path) if any(low <= r[1] < high for low, high in ranges)}
    fdes = sorted(readelf_frames(path, X86_64_REGISTERS).items())
    theirs = [row for low, high in ranges for start, (_, rows) in fdes if low <= start < high for row in rows]
    assert [int(f[1], 16) for f in records(path, "frame") if f[0] == alias] == [a for a, _ in theirs]
    assert {int(f[3]) for f in records(path, "save") if f[0] == alias} == {r for _, saved in theirs for r in saved}
    assert alias in next(f[1].split(",") for f in records(path, "file") if f[0] == unit)
    part = functions(path).get(alias + ".cold")
    assert not part or part[10] == "-", "a cold part has no details of its own"


# --- dynamic relocations -----------------------------------------------------------

def test_dynamic_relocations_name_the_symbols_readelf_names(files):
    path = files("c-O2")
    theirs = re.findall(r"R_X86_64_JUMP_SLOT\s+[0-9a-f]+ (\S+) \+ 0", run("readelf", "-rW", path).stdout)
    ours = re.findall(r"Reloc entry #\d+:  address 0x[0-9a-f]+, symbol (\S+), relocation type: 7",
                      objlister(path, "-r", "--no-udts"))
    assert theirs and ours == theirs


# --- C++ internal linkage --------------------------------------------------------------

@pytest.mark.parametrize("name", ["cpp-O0.o", "cpp-O0"])
def test_internal_linkage_names_are_found_where_gdb_finds_them(tmp_path, files, name):
    path = files(name)
    status, out = symquery(tmp_path, path, "info address sfun", "info address sx")
    assert status == 0, out
    for source, storage in (("sfun", "a function"), ("sx", "static storage")):
        m = re.search(rf'Symbol "{source}" is {storage} at address (0x[0-9a-f]+)\.', out)
        assert m and int(m.group(1), 16) == gdb_address(path, source), source
    assert functions(path)["_ZL4sfuni"][10] == "int (int)"


# --- stack locals and globals ---------------------------------------------------------

def test_stack_locals_are_written_as_cfa_based_from_their_fbreg(files):
    path = files("c-O0")
    dies = dwarfdump_entries(path)
    window = next(a for t, a in dies if t == "DW_TAG_subprogram" and a.get("DW_AT_name") == '"window"')
    assert window["DW_AT_frame_base"] == "DW_OP_call_frame_cfa"
    text = objlister_symbol(objlister(path, "--no-udts", "--no-lnno"), "window")
    for local in ("a", "local", "sum"):
        die = next(a for t, a in dies if a.get("DW_AT_name") == f'"{local}"' and "DW_OP_fbreg" in a.get("DW_AT_location", ""))
        offset = int(re.search(r"DW_OP_fbreg (-?\d+)", die["DW_AT_location"]).group(1))
        assert f"      name: {local}\n" in text
        assert re.search(rf"name: {local}\n(?:      .*\n)*?      Location: CFA based: {offset} bytes from CFA\n      type: ",
                         text), local


def test_globals_have_no_lexical_scope(files):
    path = files("c-O2")
    text = objlister(path, "--no-udts", "--no-lnno")
    unit_variables = [a["DW_AT_name"].strip('"') for t, a in dwarfdump_entries(path)
                      if t == "DW_TAG_variable" and "DW_OP_addr" in a.get("DW_AT_location", "")]
    assert "table" in unit_variables
    for name in unit_variables:
        lines = objlister_symbol(text, name)
        assert "Location: address 0x" in lines and "Lexical scope" not in lines, name


# --- ARM register saves -----------------------------------------------------------------

ARM_REGISTERS = {**{f"r{n}": n for n in range(16)}, "ra": 14}


def readelf_saves(path):
    """{(function start, register, CFA offset)} of every saved register in readelf -wF."""
    return {(start, register, offset) for start, (_, rows) in readelf_frames(path, ARM_REGISTERS).items()
            for _, saved in rows for register, offset in saved.items()}


def test_thumb_register_saves_include_lr(files):
    path = files("thumb.o")
    starts = {n: first_address(f[7]) for n, f in functions(path).items()}
    theirs = readelf_saves(path)
    assert any(reg == 14 for _, reg, _ in theirs), "the prologue saves lr"
    ours = {(starts[f[0]], int(f[3])) for f in records(path, "save")}
    assert {(s, r) for s, r, _ in theirs} == ours
    masks = {f[0]: int(f[3], 16) for f in records(path, "frameinfo")}
    assert all(masks[n] & (1 << r) for n, s in starts.items() for s2, r, _ in theirs if s2 == s)


# --- thread-local variables ----------------------------------------------------------------

def test_a_thread_local_variable_claims_no_address(tmp_path, files):
    path = files("c-O2")
    assert "thread-local variable" in gdb(path, "info address tls_counter")
    status, out = symquery(tmp_path, path, "info address tls_counter")
    assert status == 0 and out == 'Symbol "tls_counter" is global storage at ???.\n'


# --- location lists with DW_OP_GNU_uninit ----------------------------------------------------

@pytest.mark.parametrize("version", ["4", "5"])
def test_location_lists_keep_the_entries_after_gnu_uninit(files, version):
    path = files(f"uninit-dwarf{version}")
    listing = run("readelf", "-wo", path).stdout
    marked = listing[listing.index("DW_OP_GNU_uninit") - 60:]
    marked = marked[:marked.index("<End of list>")]
    theirs = [(int(a, 16), int(b, 16)) for a, b in re.findall(r"([0-9a-f]{16}) ([0-9a-f]{16}) \(DW_OP", marked)]
    assert len(theirs) > 1, "entries follow the marked one"
    first = f"[{hex(theirs[0][0])}-{hex(theirs[0][1])})"
    local = next(f for f in records(path, "local") if f[7].startswith("reg:") and f[7].split(",")[0].endswith(first))
    ours = [(int(a, 16), int(b, 16)) for a, b in re.findall(r"\[(0x[0-9a-f]+)-(0x[0-9a-f]+)\)", local[7])]
    assert ours == theirs


# --- values beyond 32 bits ---------------------------------------------------------------------

def test_offsets_and_frame_sizes_beyond_32_bits_are_clamped(files):
    path = files("limits.o")
    die = next(a for t, a in dwarfdump_entries(path) if t == "DW_TAG_member" and a.get("DW_AT_name") == '"x"')
    assert int(die["DW_AT_data_member_location"], 16) == 0xFFFFFFFF
    member = {f[1]: f for f in records(path, "member") if f[0] == "big"}["x"]
    assert int(member[2]) == 0x7FFFFFFF, "clamped, never -1 (a static member)"
    frames = run("llvm-dwarfdump", "--eh-frame", path).stdout
    largest = max(int(v) for v in re.findall(r"DW_CFA_def_cfa_offset: \+(\d+)", frames))
    assert largest > 0xFFFFFFFF
    assert {f[0]: int(f[2]) for f in records(path, "frameinfo")}["deep"] == 0xFFFFFFFF


# --- no process-wide side effects ------------------------------------------------------------------

def test_the_reader_leaves_the_process_heap_alone():
    library = process.stage.bin_dir() / "libobjscope.so"
    imports = run("readelf", "--dyn-syms", "-W", library).stdout
    assert "UND" in imports and not re.search(r"\bmalloc_trim\b", imports)
