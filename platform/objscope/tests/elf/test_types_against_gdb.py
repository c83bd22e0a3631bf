"""What the object tools answer about the types of real C, C++ and ARM
programs, compared with what gdb answers about the same files: symquery's
ptype, objlister's type and function details and readerprobe's enumerator
checks over fixtures compiled at test time.  One row per behaviour; the
tools' own formats (which differ from gdb's by design) are mapped onto
gdb's where the two meet."""
import re
import shutil
from collections import namedtuple

import pytest

from conftest import SOURCES, gdb, run
from hly_testing import cmdfile, process

TYPE_SOURCES = SOURCES / "types"

# How each build is made: the compiler and its flags.
BUILDS = {
    "host": ("gcc", ["-g", "-O0"]),
    "host-dwarf4": ("gcc", ["-g", "-gdwarf-4", "-O0"]),
    "host-c++": ("g++", ["-g", "-O0"]),
    "type-units-4": ("g++", ["-g", "-gdwarf-4", "-fdebug-types-section", "-O0"]),
    "type-units-5": ("g++", ["-g", "-gdwarf-5", "-fdebug-types-section", "-O0"]),
    "arm": ("arm-none-eabi-gcc", ["-mthumb", "-mcpu=cortex-m3", "-g", "-O0", "-c"]),
    "arm-big-endian-dwarf4": ("arm-none-eabi-gcc",
                              ["-mthumb", "-mcpu=cortex-m3", "-mbig-endian", "-g", "-gdwarf-4", "-O0", "-c"]),
}

pytestmark = pytest.mark.skipif(not shutil.which("gdb"), reason="gdb is needed")


@pytest.fixture(scope="module")
def build(tmp_path_factory):
    folder = tmp_path_factory.mktemp("types")
    made = {}

    def make(kind, sources):
        key = (kind, tuple(sources))
        if key not in made:
            compiler, flags = BUILDS[kind]
            if not shutil.which(compiler):
                pytest.skip(f"{compiler} is not installed")
            out = folder / ("-".join(s.split(".")[0] for s in sources) + "." + kind)
            run(compiler, *flags, *[TYPE_SOURCES / s for s in sources], "-o", out)
            made[key] = out
        return made[key]

    return make


def symquery(tmp_path, path, command):
    commands = cmdfile.write(tmp_path, [f"symbol-file {path}", command])
    rc, out, _ = cmdfile.run("symquery", commands)
    assert rc == 0, out
    return out


def objlister(path, *options):
    rc, out, err = process.run("objlister", *options, path, timeout=60)
    assert rc == 0, err
    return out.decode()


def readerprobe(tmp_path, lines):
    script = tmp_path / "check.txt"
    script.write_text("".join(line + "\n" for line in lines))
    rc, out, _ = process.run("readerprobe", script, cwd=tmp_path, timeout=60)
    return rc, out.decode()


def body_lines(text):
    """The member lines of a ptype answer, access labels and blank lines
    left out; gdb's "static " is dropped (the tools' printer writes none)."""
    lines = [line for line in text.splitlines()[1:-1]
             if line.strip() and not re.fullmatch(r"\s*(public|protected|private):", line)]
    return [re.sub(r"^(\s*)static ", r"\1", line) for line in lines]


def gdb_data_members(text):
    # The printer writes a member's type, then its name: "char [8] fifo;".
    return [re.sub(r"^(\s+)(.*\S)\s+(\w+)(\[.*\]);$", r"\1\2 \4 \3;", line)
            for line in body_lines(text) if "(" not in line]


def our_data_members(text):
    # The printer writes the data members, an empty line, then the member
    # functions.
    top = text.splitlines()[1:-1]
    data = top[:top.index("")] if "" in top else top
    return body_lines("\n".join(["{"] + data + ["}"]))


def gdb_methods_as_ours(text):
    """gdb's "    int get(void) const;" as the printer writes it: the
    function's type, then its name: "    int (void) const get();"."""
    out = []
    for line in body_lines(text):
        m = re.fullmatch(r"(\s+)(.*\S)\s+(\w+)\((.*)\)(.*);", line)
        if m:
            indent, result, name, parameters, qualifiers = m.groups()
            out.append(f"{indent}{result} ({parameters}){qualifiers} {name}();")
    return out


def our_methods(text):
    top = text.splitlines()[1:-1]
    return body_lines("\n".join(["{"] + top[top.index("") + 1:] + ["}"])) if "" in top else []


def gdb_address(path, name):
    m = re.search(r" at address (0x[0-9a-f]+)\.", gdb(path, f"info address {name}"))
    assert m, name
    return int(m.group(1), 16)


def udt_detail(listing, name):
    """The detail objlister writes for the UDT of that name."""
    m = re.search(r"  User defined type \d+:\n    name: " + re.escape(name) + r"\n(.*?)\n\n\n", listing, re.S)
    assert m, f"no UDT {name}"
    return m.group(1)


def symbol_detail(listing, name):
    m = re.search(r"\n  Symbol \d+:\n    name: " + re.escape(name) + r"(?:\(\))?\n(.*?)(?=\n  Symbol \d+:\n|\nEnd Global symbols)",
                  listing, re.S)
    assert m, f"no symbol {name}"
    return m.group(1)


# The comparisons; each gets the tmp folder, the built file and a subject.

def same_answer(tmp_path, path, subject):
    ours = symquery(tmp_path, path, f"ptype {subject}")
    theirs = gdb(path, f"ptype {subject}")
    # gdb spells the `this` of a member function in a pointer to one;
    # the reader's function types leave it out, as member functions do.
    theirs = re.sub(r"\(\w+ \* const(, )?", "(", theirs)
    assert ours == theirs


def same_data_members(tmp_path, path, subject):
    ours = symquery(tmp_path, path, f"ptype {subject}")
    theirs = gdb(path, f"ptype {subject}")
    assert our_data_members(ours) == gdb_data_members(theirs)
    assert our_data_members(ours), "members are listed"
    # objlister: the variable's UDT detail lists the same members.
    detail = symbol_detail(objlister(path, "--dvt"), subject)
    names = re.findall(r"\n      name: (\w+)\n      offset", detail)
    assert names == [line.rstrip(";").split()[-1] for line in gdb_data_members(theirs)]


def same_member_functions(tmp_path, path, subject):
    ours = symquery(tmp_path, path, f"ptype {subject}")
    theirs = gdb(path, f"ptype {subject}")
    assert our_methods(ours) == gdb_methods_as_ours(theirs)
    assert our_methods(ours), "member functions are listed"


def same_enumerators(tmp_path, path, subject):
    m = re.fullmatch(r"type = enum \w+ (?:: [\w ]+ )?\{(.*)\}\n", gdb(path, f"ptype enum {subject}"))
    assert m
    checks, value = [], -1
    for i, item in enumerate(m.group(1).split(", ")):
        name, _, given = item.partition(" = ")
        value = int(given) if given else value + 1
        checks.append(f"V 56 {i} {name} {value}")
    rc, out = readerprobe(tmp_path, [f"O {path}", f'T 6 "{subject}"'] + checks)
    assert rc == 0 and "Error" not in out, out


def same_scoped_name(tmp_path, path, subject):
    ours = symquery(tmp_path, path, f"ptype {subject}")
    theirs = gdb(path, f"ptype {subject}")
    assert ours.splitlines()[0] == theirs.splitlines()[0]


def same_static_address(tmp_path, path, subject):
    address = gdb_address(path, subject)
    ours = symquery(tmp_path, path, f"info address {subject}")
    assert ours == f'Symbol "{subject}" is global storage at address {address:#x}.\n'
    owner, _, member = subject.rpartition("::")
    detail = udt_detail(objlister(path), owner)
    assert f"      name: {member}\n      static data address: {address:#x}\n" in detail


def listed_like_gdb(tmp_path, path, subject):
    # gdb lists the class or typedef under its scoped name, and so do
    # objlister's UDT and typedef lists.
    listed = gdb(path, f"info types ^{re.escape(subject)}$")
    typedef = re.search(r"\ttypedef .* " + re.escape(subject) + ";", listed)
    assert typedef or re.search(r"\t" + re.escape(subject) + ";", listed), listed
    heading = "Typedef" if typedef else "User defined type"
    assert re.search(rf"  {heading} \d+:\n    name: {re.escape(subject)}\n", objlister(path)), subject
    if not typedef:
        same_scoped_name(tmp_path, path, subject)


def same_function_details(tmp_path, path, subject):
    names = [line.split()[2] for line in run("nm", path).stdout.splitlines() if len(line.split()) == 3]
    by_demangled = dict(zip(run("c++filt", *names).stdout.splitlines(), names))
    detail = symbol_detail(objlister(path), by_demangled[subject])
    scope = gdb(path, f"info scope '{subject}'")
    assert re.findall(r"\n    Symbol \d+:\n      name: (\w+)", detail) == re.findall(r"^Symbol (\w+) is", scope, re.M)
    first = re.search(r"^Line (\d+) of", gdb(path, f"info line '{subject}'"), re.M)
    assert f"      Starting line number: {first.group(1)}\n" in detail


def same_bit_offsets(tmp_path, path, subject):
    layout = gdb(path, f"ptype/o struct {subject}")
    theirs = [(name, int(byte)) for byte, name in
              re.findall(r"/\*\s+(\d+):\s*\d+\s+\|\s+\d+ \*/\s+.*?(\w+) : \d+;", layout)]
    ours = re.findall(r"      name: (\w+)\n      offset: (\d+)\n", udt_detail(objlister(path), subject))
    assert [(name, int(byte)) for name, byte in ours] == theirs
    assert len(set(byte for _, byte in theirs)) > 1, "the fields span bytes"


Row = namedtuple("Row", "behaviour build sources compare subjects")

ROWS = [
    Row("qualified structs keep their members", "arm", ["registers.c"], same_data_members, ["UART0", "origin"]),
    Row("function types are named by their signature", "host", ["registers.c"], same_answer,
        ["main", "scale", "trace"]),
    Row("member functions are named with their object's qualifiers", "host-c++", ["scopes.cpp"],
        same_member_functions, ["WithRef"]),
    Row("an array's qualifiers are spelled once", "host", ["registers.c"], same_answer, ["banner"]),
    Row("pointers to members are spelled with their class", "host-c++", ["scopes.cpp"], same_answer,
        ["member_pointer", "method_pointer"]),
    Row("enumerators of unsigned enums keep their value", "host", ["registers.c"], same_enumerators,
        ["small", "mid", "narrow"]),
    Row("types of one name with other members stay apart", "host", ["first.c", "second.c"], same_data_members,
        ["first_record", "second_record"]),
    Row("types carry their scope in their name", "host-c++", ["scopes.cpp"], same_scoped_name,
        ["shape", "geo::Shape", "Outer::Inner"]),
    Row("static data members are found by their scoped name", "host-c++", ["scopes.cpp"], same_static_address,
        ["geo::Shape::count"]),
    Row("nested types in DWARF 4 type units are listed", "type-units-4", ["scopes.cpp"], listed_like_gdb,
        ["Outer::Hidden", "Outer::Num", "geo::Shape"]),
    Row("nested types in DWARF 5 type units are listed", "type-units-5", ["scopes.cpp"], listed_like_gdb,
        ["Outer::Hidden", "Outer::Num", "geo::Shape"]),
    Row("member functions of local classes have their details", "host-c++", ["scopes.cpp"],
        same_function_details, ["local_user(int)::Local::twice()"]),
    Row("DWARF 4 bit fields have their byte offsets", "host-dwarf4", ["registers.c"], same_bit_offsets,
        ["control"]),
    Row("DWARF 4 big-endian bit fields have their byte offsets", "arm-big-endian-dwarf4", ["registers.c"],
        same_bit_offsets, ["control"]),
    Row("base types keep their DWARF name", "host", ["floats.c"], same_answer, ["quad", "single"]),
]


@pytest.mark.parametrize("row", ROWS, ids=[r.behaviour.replace(" ", "-") for r in ROWS])
def test_tools_answer_as_gdb_does(tmp_path, build, row):
    path = build(row.build, row.sources)
    for subject in row.subjects:
        row.compare(tmp_path, path, subject)
