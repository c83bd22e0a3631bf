"""Damaged ELF files: each read fails with a clear error, never a crash or
a hang."""
import os
import re
import shutil
import struct
import subprocess

import pytest

from conftest import DUMP, ENV, SOURCES, dump, run

BAD_OBJECT = 15


class Elf64:
    """Field patches of a little-endian ELF64 image."""

    def __init__(self, data):
        self.data = bytearray(data)
        self.shoff = struct.unpack_from("<Q", self.data, 0x28)[0]
        self.shnum = struct.unpack_from("<H", self.data, 0x3C)[0]

    def section(self, name_or_type):
        for i in range(1, self.shnum):
            if struct.unpack_from("<I", self.data, self.shoff + i * 64 + 4)[0] == name_or_type:
                return self.shoff + i * 64
        raise KeyError(name_or_type)

    def named(self, name):
        """The header offset of the section of that name."""
        strndx = struct.unpack_from("<H", self.data, 0x3E)[0]
        names = struct.unpack_from("<Q", self.data, self.shoff + strndx * 64 + 24)[0]
        for i in range(1, self.shnum):
            at = names + struct.unpack_from("<I", self.data, self.shoff + i * 64)[0]
            if self.data[at:self.data.index(0, at)].decode() == name:
                return self.shoff + i * 64
        raise KeyError(name)

    def rename(self, name, new):
        """Gives the section `name` the name `new`, of the same length."""
        strndx = struct.unpack_from("<H", self.data, 0x3E)[0]
        names = struct.unpack_from("<Q", self.data, self.shoff + strndx * 64 + 24)[0]
        at = names + struct.unpack_from("<I", self.data, self.named(name))[0]
        assert len(new) == len(name)
        self.data[at:at + len(new)] = new.encode()
        return self

    def bytes_of(self, name):
        return struct.unpack_from("<Q", self.data, self.named(name) + 24)[0]

    def put(self, fmt, offset, value):
        struct.pack_into(fmt, self.data, offset, value)
        return self


SHT_SYMTAB, SHT_RELA, SHT_STRTAB, SHT_PROGBITS = 2, 4, 3, 1


def damage(kind, image):
    e = Elf64(image)
    table = {
        "truncated in the identification": lambda: image[:10],
        "truncated in the header": lambda: image[:40],
        "truncated before the section table": lambda: image[: e.shoff + 10],
        "section table past the end": lambda: e.put("<Q", 0x28, len(image) + 4096).data,
        "section table offset overflows": lambda: e.put("<Q", 0x28, 2**64 - 64).data,
        "section header size wrong": lambda: e.put("<H", 0x3A, 40).data,
        "section count huge": lambda: e.put("<H", 0x3C, 0xFFF0).data,
        "name table index out of range": lambda: e.put("<H", 0x3E, e.shnum + 3).data,
        "unknown class": lambda: e.put("<B", 4, 7).data,
        "unknown byte order": lambda: e.put("<B", 5, 9).data,
        "section bytes past the end": lambda: e.put("<Q", e.section(SHT_PROGBITS) + 24, len(image)).data,
        "section size overflows": lambda: e.put("<Q", e.section(SHT_PROGBITS) + 32, 2**64 - 1).data,
        "section name outside the name table": lambda: e.put("<I", e.section(SHT_PROGBITS), 0x7FFFFFF0).data,
        "symbol table without strings": lambda: e.put("<I", e.section(SHT_SYMTAB) + 40, 0).data,
        "symbol table with a partial entry": lambda: e.put("<Q", e.section(SHT_SYMTAB) + 32,
                                                             struct.unpack_from("<Q", e.data, e.section(SHT_SYMTAB) + 32)[0] - 5).data,
        "symbol name outside its strings": lambda: e.put("<I", struct.unpack_from("<Q", e.data, e.section(SHT_SYMTAB) + 24)[0] + 24,
                                                           0x7FFFFFFF).data,
        "relocations for no section": lambda: e.put("<I", e.section(SHT_RELA) + 44, 0xFFFF).data,
    }
    return bytes(table[kind]())


KINDS = ["truncated in the identification", "truncated in the header", "truncated before the section table",
         "section table past the end", "section table offset overflows", "section header size wrong",
         "section count huge", "name table index out of range", "unknown class", "unknown byte order",
         "section bytes past the end", "section size overflows", "section name outside the name table",
         "symbol table without strings", "symbol table with a partial entry", "symbol name outside its strings",
         "relocations for no section"]


DWARF_KINDS = {
    "names outside the string section": lambda e: e.put("<Q", e.named(".debug_str") + 32, 1),
    "unit longer than its section": lambda e: e.put("<I", e.bytes_of(".debug_info"), 0x7FFFFFF0),
    "abbreviations outside their section": lambda e: e.put("<I", e.bytes_of(".debug_info") + 8, 0x7FFFFFF0),
    "line table cut short": lambda e: e.put("<Q", e.named(".debug_line") + 32, 20),
    "abbreviations cut short": lambda e: e.put("<Q", e.named(".debug_abbrev") + 32, 3),
}


# An object file's debug sections are relocated first, which finds some
# damage before the DWARF reader does; its text then names the relocation.
DWARF_CASES = [("records", kind) for kind in sorted(DWARF_KINDS)] + [
    ("records.o", "names outside the string section"), ("records.o", "unit longer than its section")]


@pytest.mark.parametrize("name,kind", DWARF_CASES)
def test_damaged_debug_information_is_refused(built, tmp_path, kind, name):
    path = tmp_path / "damaged"
    path.write_bytes(bytes(DWARF_KINDS[kind](Elf64(built[name].read_bytes())).data))
    result = dump(path, check=False)
    assert result.returncode == 1, f"{kind}: {result.stdout[:300]}{result.stderr}"
    assert result.stdout.startswith(f"error {BAD_OBJECT}: {path}: DWARF"), result.stdout
    assert result.stderr == ""


@pytest.mark.parametrize("kind", KINDS)
def test_damaged_file_is_refused(built, tmp_path, kind):
    path = tmp_path / "damaged.o"
    path.write_bytes(damage(kind, built["records.o"].read_bytes()))
    result = dump(path, check=False)
    assert result.returncode == 1, f"{kind}: {result.stdout}{result.stderr}"
    assert result.stdout.startswith(f"error {BAD_OBJECT}: {path}: "), result.stdout
    assert result.stderr == ""


def test_wrong_magic_is_not_an_object_file(built, tmp_path):
    path = tmp_path / "magic.o"
    path.write_bytes(b"\x7fELG" + built["records.o"].read_bytes()[4:])
    assert dump(path, check=False).stdout.startswith("error 3: ")


# Call-frame information that names a register beyond any architecture's,
# or remembers its state over and over: libdw keeps a rule for every
# register up to the highest number an entry names, and a copy of them for
# each remembered state, so a few bytes of such an entry cost gigabytes
# once.  The entry is refused when its section is read, named as readelf
# lists it.
CFI_COMPILERS = {
    "gcc .eh_frame": (["gcc", "-O0"], ".eh_frame"),
    "arm-none-eabi-gcc .debug_frame": (["arm-none-eabi-gcc", "-mthumb", "-mcpu=cortex-m3", "-ffreestanding"],
                                       ".debug_frame"),
}
# register, states remembered, what the reader says (None: it reads the file)
CFI_DEMANDS = [
    (16383, 0, None),
    (16384, 0, "names register 16384"),
    (50_000_000, 0, "names register 50000000"),
    (1023, 1023, None),
    (1023, 1024, "remembers 1024 states of registers 0 to 1023"),
]
CFI_CASES = [(compiler, *demand) for compiler in CFI_COMPILERS for demand in CFI_DEMANDS]


def dump_with_peak(path, tmp_path):
    """The reader's exit status and output for `path`, and the peak resident
    memory (KiB) it took."""
    out, err = tmp_path / "stdout", tmp_path / "stderr"
    with open(out, "w") as stdout, open(err, "w") as stderr:
        proc = subprocess.Popen([DUMP, str(path)], stdout=stdout, stderr=stderr, env=ENV)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode, out.read_text(), err.read_text(), usage.ru_maxrss


def readelf_fde(path, register):
    """The offset of the FDE in which readelf finds `register` saved, and the
    states it remembers."""
    frames = run("readelf", "--debug-dump=frames", path, check=False).stdout
    found, entry = None, None
    for line in frames.splitlines():
        header = re.match(r"([0-9a-f]{8,16}) [0-9a-f]+ [0-9a-f]+ FDE", line)
        if header:
            entry = [int(header.group(1), 16), 0]
        if entry and "DW_CFA_remember_state" in line:
            entry[1] += 1
        saved = re.search(r"DW_CFA_offset_extended(?:_sf)?: (?:bad register: )?r(\d+) ", line)
        if saved and int(saved.group(1)) == register:
            found = entry
    assert found, frames
    return found


@pytest.mark.parametrize("compiler,register,remembered,text", CFI_CASES)
def test_cfi_beyond_what_libdw_can_hold_is_refused(tmp_path, compiler, register, remembered, text):
    command, section = CFI_COMPILERS[compiler]
    if not shutil.which(command[0]):
        pytest.skip(f"{command[0]} is not installed")
    path = tmp_path / "cfi.o"
    run(*command, "-g", f"-DCFI_REGISTER={register}", f"-DCFI_REMEMBERED={remembered}", "-c",
        SOURCES / "cfi_register.c", "-o", path)
    offset, states = readelf_fde(path, register)
    assert states == remembered
    status, stdout, stderr, peak = dump_with_peak(path, tmp_path)
    assert peak < 100 * 1024, f"{compiler}, register {register}: {peak} KiB"
    if text is None:
        assert (status, stderr) == (0, ""), stdout[:300] + stderr
        assert "\tstep\t" in stdout
    else:
        assert (status, stdout, stderr) == (
            1, f"error {BAD_OBJECT}: {path}: DWARF: the CFI entry at offset {offset} in {section} {text}\n", "")


# An executable's frames are found through PT_GNU_EH_FRAME as well, which
# libdw follows where no section is named .eh_frame: the section at the
# address .eh_frame_hdr gives is checked under its own name, and where no
# section is there, the bytes there.
HIDDEN_FRAMES = {
    "renamed": (lambda e: e.rename(".eh_frame", ".xh_frame"), ".xh_frame"),
    "renamed and moved": (lambda e: e.rename(".eh_frame", ".xh_frame").put("<Q", e.named(".xh_frame") + 16, 0x7000000),
                          ".eh_frame"),
}


@pytest.mark.parametrize("hiding", sorted(HIDDEN_FRAMES))
def test_frames_found_through_the_program_header_are_checked(tmp_path, hiding):
    hide, section = HIDDEN_FRAMES[hiding]
    program = tmp_path / "program"
    run("gcc", "-g", "-O0", "-DCFI_REGISTER=50000000", SOURCES / "cfi_register.c", "-o", program)
    offset, _ = readelf_fde(program, 50_000_000)
    path = tmp_path / "hidden"
    path.write_bytes(bytes(hide(Elf64(program.read_bytes())).data))
    assert ".eh_frame " not in run("readelf", "-SW", path).stdout
    status, stdout, stderr, peak = dump_with_peak(path, tmp_path)
    assert peak < 100 * 1024, f"{hiding}: {peak} KiB"
    assert (status, stdout, stderr) == (
        1, f"error {BAD_OBJECT}: {path}: DWARF: the CFI entry at offset {offset} in {section} names register 50000000\n",
        "")
