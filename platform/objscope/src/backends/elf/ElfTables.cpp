/*
 * Fills the object file model from a checked ElfImage: header facts, sections, segments, symbols,
 * relocations, source files, build attributes and register names. The steps share the model and
 * run in a fixed order, as later ones index into what earlier ones stored. Reading the symbols
 * also builds m_places, a list of defined functions and variables sorted for lookup by storage and
 * address. The queries at the end search that list to tie a name and address to a symbol or to
 * find other names of a function, and so need read() to have run.
 */
#include "backends/elf/ElfTables.h"

#include <algorithm>
#include <cstring>

#include "kvx/kvx_common.h"

namespace objscope {
namespace elf {

namespace {

// Section flag bits the reader reports (STYP_*).
constexpr std::uint64_t kStypNoload = 0x2, kStypText = 0x20, kStypData = 0x40, kStypBss = 0x80;
constexpr std::uint64_t kArmAttributes = 0x70000003;  // SHT_ARM_ATTRIBUTES

// A program header type with the text shown for it; read_segments shows a type not in the table as
// "unknown".
struct NamedNumber {
  std::uint64_t number;
  const char* name;
};

// Segment names: the program header type, as readelf spells it.
const NamedNumber kSegmentNames[] = {
    {PT_NULL, "NULL"},       {PT_LOAD, "LOAD"},           {PT_DYNAMIC, "DYNAMIC"},     {PT_INTERP, "INTERP"},
    {PT_NOTE, "NOTE"},       {PT_SHLIB, "SHLIB"},         {PT_PHDR, "PHDR"},           {PT_TLS, "TLS"},
    {PT_GNU_EH_FRAME, "GNU_EH_FRAME"}, {PT_GNU_STACK, "GNU_STACK"}, {PT_GNU_RELRO, "GNU_RELRO"},
    {PT_GNU_PROPERTY, "GNU_PROPERTY"}, {0x70000001, "EXIDX"}};

// The position of a name in the list is its DWARF register number, so entries can't be reordered
// or left out. The two frame pointers are such numbers too and differ on ARM, where Thumb code
// uses r7 and ARM code r11.
struct MachineRegisters {
  unsigned int machine;
  int frame_pointer, thumb_frame_pointer;
  std::vector<const char*> names;  // by DWARF register number
};

// DWARF numbering is not the order of the instruction encoding: on x86-64 number 1 is rdx, and 6,
// the frame pointer, is rbp.
const MachineRegisters kMachines[] = {
    {EM_X86_64, 6, 6, {"rax", "rdx", "rcx", "rbx", "rsi", "rdi", "rbp", "rsp", "r8", "r9", "r10", "r11", "r12",
                        "r13", "r14", "r15", "rip"}},
    {EM_386, 5, 5, {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "eip"}},
    {EM_ARM, 11, 7, {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "sp", "lr",
                     "pc"}},
    {EM_AARCH64, 29, 29, {"x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",  "x8",  "x9",  "x10",
                          "x11", "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20", "x21",
                          "x22", "x23", "x24", "x25", "x26", "x27", "x28", "x29", "x30", "sp"}},
};

// Returns null for a machine not in the table; each caller has its own fallback for that.
const MachineRegisters* machine_registers(unsigned int machine) {
  for (const MachineRegisters& m : kMachines)
    if (m.machine == machine) return &m;
  return nullptr;
}

// Rounds down, so 16 and 24 both give 4; 0 and 1 give 0.
int log2_floor(std::uint64_t value) {
  int bits = 0;
  while (value > 1) {
    value >>= 1;
    ++bits;
  }
  return bits;
}

// The ARM and AArch64 mapping symbols: "$a", "$t", "$d", "$x", optionally
// followed by "." and more.
char mapping_kind(const char* name) {
  // strchr also finds the terminating zero, so a bare "$" needs the test of name[1]. "$d.12" gives
  // 'd', while "$data" gives 0 because its third character is neither the end nor a dot.
  if (name[0] != '$' || !std::strchr("atdx", name[1]) || name[1] == 0) return 0;
  return name[2] == 0 || name[2] == '.' ? name[1] : 0;
}

// The size test must come first, as the subtraction would wrap for a tail longer than the text.
bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// ARM linker stubs: "__f_veneer", "__f_from_thumb", "__f_from_arm".
bool is_veneer_name(std::string_view name) {
  return ends_with(name, "_veneer") ||
         (name.substr(0, 2) == "__" && (ends_with(name, "_from_thumb") || ends_with(name, "_from_arm")));
}

}  // namespace

// Relocations are stored in the sections they apply to and refer to positions in the global symbol
// list, so both must be there first. The source files are likewise gathered from the finished
// symbols.
void ElfTables::read() {
  read_header();
  read_sections();
  read_segments();
  read_symbols();
  read_relocations();
  read_symbol_files();
  read_attributes();
  read_register_mappings();
}

void ElfTables::read_header() {
  const GElf_Ehdr& h = m_image.header();
  m_file.target_type = static_cast<int>(h.e_machine);
  m_file.big_endian = m_image.big_endian();
  m_file.object_file_class = h.e_ident[EI_CLASS];
  m_file.compiler_flags = static_cast<unsigned int>(h.e_flags);
  m_file.start_address = h.e_entry;
  std::size_t comment = m_image.find_name(".comment");
  if (const unsigned char* bytes = m_image.bytes(comment)) {
    // Built with the section's length because .comment can hold several zero-terminated strings;
    // the search then covers all of them, not just the first.
    std::string text(reinterpret_cast<const char*>(bytes), m_image.sections()[comment].header.sh_size);
    if (text.find("GCC:") != std::string::npos) m_file.compiler_id = 3;  // GNU
  }
}

// No section is skipped after the null one, so ELF section i ends up at position i - 1 of the
// model's list. read_relocations relies on this.
void ElfTables::read_sections() {
  const std::vector<SectionHeader>& sections = m_image.sections();
  for (std::size_t i = 1; i < sections.size(); ++i) {
    const SectionHeader& in = sections[i];
    const GElf_Shdr& h = in.header;
    model::Section s;
    s.name = model::TextRef(in.name_in_image);
    s.run_address = m_image.section_address(i);
    s.load_address = s.run_address;
    s.length = h.sh_size;
    s.offset = h.sh_offset;
    s.writeable = (h.sh_flags & SHF_WRITE) != 0;
    s.allocated = (h.sh_flags & SHF_ALLOC) != 0;
    s.code = (h.sh_flags & SHF_EXECINSTR) != 0;
    // The first match decides: an executable section counts as text even if it is writable or has
    // no file bytes.
    if (s.code) s.flags = kStypText;
    else if (h.sh_type == SHT_NOBITS) s.flags = kStypBss;
    else if (s.allocated) s.flags = kStypData;
    else s.flags = kStypNoload;
    // Bits 8 to 11 hold the alignment as a power of two, capped at 15 to stay within four bits: an
    // alignment of 16 gives 4, stored as 0x400.
    s.flags |= static_cast<std::uint64_t>(std::min(log2_floor(h.sh_addralign), 15)) << 8;
    if (const unsigned char* bytes = m_image.bytes(i)) {
      s.has_data = true;
      s.data = bytes;
      s.data_size = h.sh_size;
    } else if (h.sh_type == SHT_NOBITS || h.sh_size == 0) {
      // An empty section still counts as having data, of zero length, unless it is SHT_NOBITS.
      s.has_data = h.sh_type != SHT_NOBITS;
    }
    // The load address: where the segment that holds the section is loaded.
    if (s.allocated) {
      // The first PT_LOAD segment that holds the section decides. If there is none, as in a
      // relocatable object without segments, the load address stays equal to the run address.
      for (const GElf_Phdr& p : m_image.segments()) {
        if (p.p_type != PT_LOAD || h.sh_addr < p.p_vaddr || h.sh_addr - p.p_vaddr >= std::max(p.p_memsz, std::uint64_t{1}))
          continue;
        // A section with file bytes must also lie in the segment's file range, so that a match by
        // address alone is not enough.
        if (h.sh_type != SHT_NOBITS && (h.sh_offset < p.p_offset || h.sh_offset - p.p_offset >= p.p_filesz)) continue;
        // For a segment with p_vaddr 0x20000000 and p_paddr 0x08004000, a section at 0x20000100 is
        // loaded at 0x08004100.
        s.load_address = p.p_paddr + (h.sh_addr - p.p_vaddr);
        break;
      }
    }
    m_file.sections.push_back(std::move(s));
  }
}

void ElfTables::read_segments() {
  for (const GElf_Phdr& p : m_image.segments()) {
    model::Section s;
    s.name = model::TextRef("unknown");
    for (const NamedNumber& n : kSegmentNames)
      if (n.number == p.p_type) s.name = model::TextRef(n.name);
    s.run_address = p.p_vaddr;
    s.load_address = p.p_paddr;
    s.length = p.p_memsz;
    s.offset = p.p_offset;
    s.writeable = (p.p_flags & PF_W) != 0;
    s.allocated = p.p_type == PT_LOAD;
    s.code = (p.p_flags & PF_X) != 0;
    // Bytes only where the file holds all of them (not for a .bss tail).
    if (p.p_filesz == p.p_memsz && p.p_filesz != 0 && p.p_offset <= m_image.size() &&
        p.p_filesz <= m_image.size() - p.p_offset) {
      // The image checks only the program header table, so the range test above is what keeps this
      // pointer inside the file.
      s.has_data = true;
      s.data = m_image.data() + p.p_offset;
      s.data_size = p.p_filesz;
    }
    m_file.segments.push_back(std::move(s));
  }
}

void ElfTables::read_relocations() {
  const std::vector<SectionHeader>& sections = m_image.sections();
  for (std::size_t i = 1; i < sections.size(); ++i) {
    const GElf_Shdr& h = sections[i].header;
    if (h.sh_type != SHT_REL && h.sh_type != SHT_RELA) continue;
    if (h.sh_info == 0) continue;  // dynamic relocations apply to no one section
    // With the test for 0 above, this keeps sh_info - 1 a valid position in the model's section
    // list.
    if (h.sh_info >= sections.size()) malformed("relocation section " + sections[i].name + " names no section");
    bool rela = h.sh_type == SHT_RELA;
    // The entry size follows the file's class: a RELA entry takes 24 bytes in a 64-bit file and 12
    // in a 32-bit one.
    std::size_t entry = rela ? gelf_fsize(m_image.elf(), ELF_T_RELA, 1, EV_CURRENT)
                             : gelf_fsize(m_image.elf(), ELF_T_REL, 1, EV_CURRENT);
    Elf_Data* data = m_image.entries(i, entry);
    if (!data) continue;
    // Symbols of the table the relocations use, to tell section targets;
    // a table other than the one the global list holds (.dynsym for the
    // dynamic relocations of an executable with a .symtab) is matched to it.
    std::size_t symtab = h.sh_link;
    // Stays null when sh_link names no symbol table; the relocations are then kept with their raw
    // symbol index.
    Elf_Data* symbols = nullptr;
    if (symtab != 0 && symtab < sections.size() &&
        (sections[symtab].header.sh_type == SHT_SYMTAB || sections[symtab].header.sh_type == SHT_DYNSYM))
      symbols = m_image.entries(symtab, gelf_fsize(m_image.elf(), ELF_T_SYM, 1, EV_CURRENT));
    // No translation is needed for the table that read_symbols used: it stores each entry from 1
    // on, so ELF index n is already the one-based position n in the global list.
    const std::vector<int>* positions = symbols && symtab != m_symbol_table ? &global_positions(symtab) : nullptr;
    std::vector<model::Relocation>& out = m_file.sections[h.sh_info - 1].relocations;
    std::size_t count = h.sh_size / entry;
    out.reserve(out.size() + count);
    for (std::size_t r = 0; r < count; ++r) {
      Relocation rel = m_image.relocation(data, rela, r, sections[i].name);
      std::uint64_t sym = rel.symbol, type = rel.type;
      model::Relocation entry_out;
      entry_out.address = rel.offset;
      // Capped because the model's index is an int.
      entry_out.index = static_cast<int>(std::min<std::uint64_t>(sym, INT32_MAX));
      entry_out.type = static_cast<int>(type);
      entry_out.kind = 1;
      GElf_Sym target;
      bool known = symbols && sym != 0 && gelf_getsym(symbols, static_cast<int>(sym), &target);
      // A relocation against a section symbol is stored as kind 0 with the section's ELF index.
      // Others keep kind 1 with a one-based position in the global list, where 0 means no symbol.
      if (known && GELF_ST_TYPE(target.st_info) == STT_SECTION) {
        entry_out.kind = 0;
        entry_out.index = target.st_shndx;
      } else if (positions) {
        entry_out.index = sym < positions->size() ? (*positions)[sym] : 0;
      }
      out.push_back(entry_out);
    }
  }
}

// Returns a pointer into the image, after checking that the name starts and ends inside its string
// table. A missing or wrong string table throws.
const char* ElfTables::symbol_name(std::size_t strings, GElf_Word offset, std::size_t symbol) const {
  const std::vector<SectionHeader>& sections = m_image.sections();
  if (strings == 0 || strings >= sections.size() || sections[strings].header.sh_type != SHT_STRTAB)
    malformed("a symbol table has no string table");
  const char* names = reinterpret_cast<const char*>(m_image.bytes(strings));
  std::size_t size = names ? static_cast<std::size_t>(sections[strings].header.sh_size) : 0;
  // Offset 0 stands for no name and is accepted even when the string table is empty; another
  // offset into an empty table throws below.
  if (offset == 0 && size == 0) return "";
  if (offset >= size) malformed("symbol " + std::to_string(symbol) + " has a name outside its string table");
  if (!std::memchr(names + offset, 0, size - offset))
    malformed("symbol " + std::to_string(symbol) + " has an unterminated name");
  return names + offset;
}

// Maps each index of another symbol table to a one-based position in the global list, 0 where
// nothing matches. The result is kept per table, since several relocation sections may share one.
// It needs the globals, so read_symbols has to come first.
const std::vector<int>& ElfTables::global_positions(std::size_t table) {
  auto done = m_positions.find(table);
  if (done != m_positions.end()) return done->second;
  // The global list's symbols by name, a version ("@GLIBC_2.2.5") left
  // out, as the linker names the dynamic symbols in .symtab.
  if (m_by_base_name.empty()) {
    for (std::size_t g = 0; g < m_file.globals.size(); ++g) {
      std::string_view name = m_file.symbols[m_file.globals[g]].name.view();
      if (!name.empty()) m_by_base_name.emplace(name.substr(0, name.find('@')), g);
    }
  }
  const SectionHeader& header = m_image.sections()[table];
  Elf_Data* data = m_image.entries(table, gelf_fsize(m_image.elf(), ELF_T_SYM, 1, EV_CURRENT));
  std::size_t count = static_cast<std::size_t>(header.header.sh_size / gelf_fsize(m_image.elf(), ELF_T_SYM, 1, EV_CURRENT));
  std::vector<int>& out = m_positions[table];
  out.assign(count, 0);
  for (std::size_t i = 1; i < count && data; ++i) {
    GElf_Sym sym;
    if (!gelf_getsym(data, static_cast<int>(i), &sym)) malformed("bad symbol " + std::to_string(i) + " in " + header.name);
    std::string_view name = symbol_name(header.header.sh_link, sym.st_name, i);
    auto range = m_by_base_name.equal_range(name.substr(0, name.find('@')));
    for (auto it = range.first; it != range.second; ++it) {
      const model::Symbol& s = m_file.symbols[m_file.globals[it->second]];
      // Names can repeat, for instance among static functions, so the value must agree too, and
      // both symbols must be defined or both undefined. The model keeps st_value as the file has
      // it, Thumb bit included, so the two can be compared directly.
      if (s.value == sym.st_value && (s.section == SHN_UNDEF) == (sym.st_shndx == SHN_UNDEF)) {
        out[i] = static_cast<int>(std::min<std::size_t>(it->second + 1, INT32_MAX));
        break;
      }
    }
  }
  return out;
}

void ElfTables::read_symbols() {
  std::size_t table = m_image.find_type(SHT_SYMTAB);
  // The dynamic symbols serve only when there is no full table, as in a stripped shared object.
  if (table == 0) table = m_image.find_type(SHT_DYNSYM);
  if (table == 0) return;
  m_symbol_table = table;
  const std::vector<SectionHeader>& sections = m_image.sections();
  const GElf_Shdr& h = sections[table].header;
  Elf_Data* data = m_image.entries(table, gelf_fsize(m_image.elf(), ELF_T_SYM, 1, EV_CURRENT));
  if (!data) return;
  if (h.sh_link == 0 || h.sh_link >= sections.size() || sections[h.sh_link].header.sh_type != SHT_STRTAB)
    malformed("symbol table " + sections[table].name + " has no string table");
  Elf_Data* extended = nullptr;
  // Finds the section that holds the real section indexes of symbols marked SHN_XINDEX. Without
  // one, extended stays null and shndx_extended is 0.
  for (std::size_t i = 1; i < sections.size(); ++i)
    if (sections[i].header.sh_type == SHT_SYMTAB_SHNDX && sections[i].header.sh_link == table)
      extended = m_image.entries(i, sizeof(Elf32_Word));
  std::size_t count = static_cast<std::size_t>(h.sh_size / gelf_fsize(m_image.elf(), ELF_T_SYM, 1, EV_CURRENT));
  bool arm = m_image.machine() == EM_ARM;
  const char* file_name = nullptr;
  for (std::size_t i = 1; i < count; ++i) {
    GElf_Sym sym;
    Elf32_Word shndx_extended = 0;
    if (!gelf_getsymshndx(data, extended, static_cast<int>(i), &sym, &shndx_extended))
      malformed("bad symbol " + std::to_string(i) + " in " + sections[table].name);
    const char* name = symbol_name(h.sh_link, sym.st_name, i);
    int type = GELF_ST_TYPE(sym.st_info), bind = GELF_ST_BIND(sym.st_info);
    unsigned int section = sym.st_shndx == SHN_XINDEX ? shndx_extended : sym.st_shndx;
    model::Symbol s;
    s.name = model::TextRef(name);
    // A section symbol is known by its section's name, as the GNU tools show it.
    if (type == STT_SECTION && !*name && section < sections.size()) s.name = model::TextRef(sections[section].name_in_image);
    s.section = section;
    // The raw value; the address worked out below goes into the symbol's location instead.
    s.value = sym.st_value;
    s.scope = bind == STB_LOCAL ? kvx_scope_static : kvx_scope_global;
    if (type == STT_FUNC || type == STT_GNU_IFUNC) s.symbol_type = kvx_function;
    else if (type == STT_OBJECT || type == STT_TLS || type == STT_COMMON) s.symbol_type = kvx_variable;
    else if (type == STT_FILE || type == STT_SECTION) s.symbol_type = kvx_other;
    else if (section == SHN_ABS) s.symbol_type = kvx_abs_symbol;
    else s.symbol_type = kvx_user_label;
    // A STT_FILE symbol names the source of the local symbols after it. Global symbols get no
    // file, as they follow all the locals and would wrongly fall to the last one.
    if (type == STT_FILE) file_name = name;
    else if (bind == STB_LOCAL && file_name) s.static_file = model::TextRef(file_name);
    std::uint64_t address = m_image.symbol_address(sym, shndx_extended);
    // Bit 0 of an ARM function's address marks Thumb code and is not part of the address: 0x8001
    // means Thumb code at 0x8000.
    if (arm && type == STT_FUNC && (address & 1)) {
      s.thumb = true;
      address &= ~std::uint64_t{1};
    }
    if (char kind = arm || m_image.machine() == EM_AARCH64 ? mapping_kind(name) : 0) {
      // Mapping symbols name the instruction set of the code after them.
      s.second_name = s.name;
      // The file's own name stays in second_name; "$d" and "$x" symbols keep it as their name too.
      if (kind == 't') s.name = model::TextRef("$CODE16");
      if (kind == 'a') s.name = model::TextRef("$CODE32");
    }
    s.veneer = type == STT_FUNC && is_veneer_name(s.name.view());
    bool defined = section != SHN_UNDEF && type != STT_FILE && type != STT_SECTION;
    if (defined && type == STT_TLS) {
      // The value of a thread-local variable is its offset in each thread's
      // block, not an address: it has no address location.
      m_places.push_back({Storage::kThreadLocal, sym.st_value, m_file.symbols.size()});
    } else if (defined) {
      model::Location where;
      where.kind = model::Location::kAddress;
      where.address = address;
      // A function's location covers its code; a variable is visible
      // everywhere (no lexical range).
      if (sym.st_size != 0 && s.symbol_type == kvx_function) {
        where.has_range = true;
        where.low = address;
        where.high = address + std::min(sym.st_size, ~std::uint64_t{0} - address);
      }
      // The range end set above is capped, so a size that runs past the top of the address space
      // can't wrap to a low address. A function of size 0 gets a location without a range.
      s.locations = model::append_run(m_file.locations, [&](std::vector<model::Location>& out) { out.push_back(where); });
      // Places refer to a symbol by the index it is about to get, so they must be added before the
      // push into m_file.symbols below. Untyped labels and mapping symbols get no place and can't
      // be matched by address.
      if (type == STT_FUNC || type == STT_GNU_IFUNC)
        m_places.push_back({Storage::kCode, address, m_file.symbols.size(), type == STT_GNU_IFUNC});
      else if (type == STT_OBJECT || type == STT_COMMON)
        m_places.push_back({Storage::kData, address, m_file.symbols.size()});
    }
    // Local symbols are listed as well, in table order, which keeps ELF index i at position i - 1
    // for the relocations.
    m_file.globals.push_back(m_file.symbols.size());
    m_file.symbols.push_back(std::move(s));
  }
  // equal_range in the lookups needs the sorted order. The stable sort leaves places that compare
  // equal in symbol table order, so the first candidate there is the earliest symbol.
  std::stable_sort(m_places.begin(), m_places.end());
}

void ElfTables::read_symbol_files() {
  // Without debug information the source files are the STT_FILE symbols,
  // each with the functions that follow it in the table.  The DWARF reader
  // replaces them by compilation units when it finds any.
  model::SourceFile* current = nullptr;
  for (std::size_t i = 0; i < m_file.symbols.size(); ++i) {
    const model::Symbol& s = m_file.symbols[i];
    // Section symbols are kvx_other too; the SHN_ABS test tells file symbols from them.
    if (s.symbol_type == kvx_other && s.section == SHN_ABS && s.locations.count == 0 && !s.name.empty() &&
        !s.static_file) {
      m_file.files.push_back({s.name.c_str(), {}});
      // Taken anew after each push_back, as it points into the list that has just grown.
      current = &m_file.files.back();
    } else if (current && s.symbol_type == kvx_function && s.scope == kvx_scope_static) {
      // Only static functions can be assigned this way, for the reason that global ones get no
      // static_file in read_symbols.
      current->functions.push_back(i);
    }
  }
}

void ElfTables::read_attributes() {
  // The type number lies in the processor-specific range and may mean something else on another
  // machine, so it is searched for on ARM only; elsewhere the section name decides.
  std::size_t index = m_image.machine() == EM_ARM ? m_image.find_type(kArmAttributes) : 0;
  if (index == 0) index = m_image.find_name(".ARM.attributes");
  if (index == 0) return;
  const unsigned char* bytes = m_image.bytes(index);
  if (!bytes) return;
  m_file.build_attributes = std::vector<unsigned char>(bytes, bytes + m_image.sections()[index].header.sh_size);
}

// Gives each name its position as DWARF number. A machine not in the table gets no mappings.
void ElfTables::read_register_mappings() {
  const MachineRegisters* m = machine_registers(m_image.machine());
  if (!m) return;
  for (std::size_t n = 0; n < m->names.size(); ++n)
    m_file.register_mappings.push_back({model::TextRef(m->names[n]), static_cast<int>(n)});
}

namespace {

// A part that GCC split off a function's body: f.cold (f.cold.0 before
// GCC 9).  Its code belongs to f, whose entry it never is.
bool is_split_part(std::string_view name) {
  // "f.cold" and "f.cold.0" are parts, but "f.colder" is not, and neither is ".cold" alone, which
  // has no function name in front.
  std::size_t at = name.rfind(".cold");
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view rest = name.substr(at + 5);
  if (rest.empty()) return true;
  return rest.size() > 1 && rest[0] == '.' &&
         rest.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

}  // namespace

// Picks among the symbols at exactly this address. The same name wins; unless exact is set, a
// clone such as "f.constprop.0" for "f" comes next, and then a fallback that depends on the
// storage. The address must come without the Thumb bit, as the places are stored. Returns kNone if
// nothing fits.
std::size_t ElfTables::match_symbol(Storage storage, std::string_view name, std::uint64_t address,
                                    bool exact) const {
  Place key{storage, address, 0};
  auto range = std::equal_range(m_places.begin(), m_places.end(), key);
  std::size_t clone = model::kNone, first = model::kNone;
  for (auto it = range.first; it != range.second; ++it) {
    model::TextRef text = m_file.symbols[it->symbol].name;
    if (!text) continue;
    std::string_view own = text.view();
    if (own == name) return it->symbol;
    // A split-off part may stand at the address but is no candidate for the function's entry, not
    // even as a fallback.
    if (exact || (storage == Storage::kCode && is_split_part(own))) continue;
    if (first == model::kNone) first = it->symbol;
    if (clone == model::kNone && own.size() > name.size() && own.substr(0, name.size()) == name &&
        own[name.size()] == '.')
      clone = it->symbol;
  }
  // With exact set, clone was never assigned, so this returns kNone.
  if (exact || clone != model::kNone) return clone;
  if (storage == Storage::kCode) return first;
  // Outside code a differently named symbol is accepted only if it is alone at the address; among
  // several there is no telling which is meant.
  return range.second - range.first == 1 ? range.first->symbol : model::kNone;
}

// Finds the other function symbols at the same address and in the same section. A symbol that is
// no function or has no address, such as an undefined one, gives an empty list.
std::vector<std::size_t> ElfTables::aliases_of(std::size_t symbol) const {
  std::vector<std::size_t> out;
  const model::Symbol& s = m_file.symbols[symbol];
  model::Span<model::Location> where = m_file.locations_of(s);
  if (s.symbol_type != kvx_function || where.empty() || where[0].kind != model::Location::kAddress) return out;
  Place key{Storage::kCode, where[0].address, 0};
  auto range = std::equal_range(m_places.begin(), m_places.end(), key);
  // Indirect functions are left out because their address is that of the resolver, not of the
  // function it selects. The section must agree because an empty section in a laid-out object can
  // share its address with the next one.
  for (auto it = range.first; it != range.second; ++it)
    if (it->symbol != symbol && !it->indirect && m_file.symbols[it->symbol].section == s.section)
      out.push_back(it->symbol);
  return out;
}

// Returns -1 for a machine without a table entry; thumb makes a difference only on ARM.
int ElfTables::frame_pointer_register(bool thumb) const {
  const MachineRegisters* m = machine_registers(m_image.machine());
  return m ? (thumb ? m->thumb_frame_pointer : m->frame_pointer) : -1;
}

// An unknown machine is taken to have 32 registers.
int ElfTables::register_count() const {
  const MachineRegisters* m = machine_registers(m_image.machine());
  return m ? static_cast<int>(m->names.size()) : 32;
}

}  // namespace elf
}  // namespace objscope
