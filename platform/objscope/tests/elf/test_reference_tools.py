"""What the reader answers for programs compiled here, one behaviour per
row, against what readelf, llvm-dwarfdump or gdb say about the same file:
object files with code in several sections, debug relocations of other
machines, compressed debug sections, clang's DWARF 5, functions in hot and
cold parts and their clones, dynamic relocations, C++ names of internal
linkage, stack locals, globals, ARM register saves, thread-local variables,
location lists with DW_OP_GNU_uninit, and values beyond 32 bits."""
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
        c, cpp = SOURCES / "parts.c", SOURCES / "parts.cpp"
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

def readelf_saves(path):
    """{(function start, register, CFA offset)} of every saved register in readelf -wF."""
    saves = set()
    columns, start = [], None
    for line in run("readelf", "-wF", path).stdout.splitlines():
        m = re.search(r"FDE cie=\S+ pc=([0-9a-f]+)\.\.", line)
        if m:
            start = int(m.group(1), 16)
            continue
        if line.strip().startswith("LOC"):
            columns = line.split()[2:]
            continue
        cells = line.split()
        if start is not None and len(cells) == len(columns) + 2 and re.match(r"[0-9a-f]+$", cells[0]):
            for column, rule in zip(columns, cells[2:]):
                if rule.startswith("c"):
                    saves.add((start, 14 if column == "ra" else int(column[1:]), int(rule[1:])))
    return saves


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
