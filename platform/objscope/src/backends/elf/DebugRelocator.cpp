#include "backends/elf/DebugRelocator.h"

#include <cstdint>

namespace objscope {
namespace elf {

namespace {

struct RelocationKind {
  unsigned int machine;
  std::uint32_t type;
  unsigned int bytes;
  bool pc_relative;
};

// The relocation types compilers use in debug and unwind sections.
const RelocationKind kKinds[] = {
    {EM_X86_64, 1, 8, false},    // R_X86_64_64
    {EM_X86_64, 2, 4, true},     // R_X86_64_PC32
    {EM_X86_64, 10, 4, false},   // R_X86_64_32
    {EM_X86_64, 11, 4, false},   // R_X86_64_32S
    {EM_X86_64, 21, 4, false},   // R_X86_64_DTPOFF32
    {EM_X86_64, 24, 8, true},    // R_X86_64_PC64
    {EM_386, 1, 4, false},       // R_386_32
    {EM_386, 2, 4, true},        // R_386_PC32
    {EM_ARM, 2, 4, false},       // R_ARM_ABS32
    {EM_ARM, 3, 4, true},        // R_ARM_REL32
    {EM_AARCH64, 257, 8, false}, // R_AARCH64_ABS64
    {EM_AARCH64, 258, 4, false}, // R_AARCH64_ABS32
    {EM_AARCH64, 261, 4, true},  // R_AARCH64_PREL32
};

const RelocationKind* kind_of(unsigned int machine, std::uint32_t type) {
  for (const RelocationKind& k : kKinds)
    if (k.machine == machine && k.type == type) return &k;
  return nullptr;
}

bool is_debug_target(const std::string& name) {
  return name.compare(0, 6, ".debug") == 0 || name == ".eh_frame";
}

std::uint64_t read_value(const unsigned char* at, unsigned int bytes, bool big_endian) {
  std::uint64_t value = 0;
  for (unsigned int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(at[big_endian ? bytes - 1 - i : i]) << (8 * i);
  return value;
}

void write_value(unsigned char* at, unsigned int bytes, bool big_endian, std::uint64_t value) {
  for (unsigned int i = 0; i < bytes; ++i) at[big_endian ? bytes - 1 - i : i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

std::vector<unsigned char> relocate_debug_sections(const ElfImage& image) {
  std::vector<unsigned char> copy(image.data(), image.data() + image.size());
  const std::vector<SectionHeader>& sections = image.sections();
  for (std::size_t i = 1; i < sections.size(); ++i) {
    const GElf_Shdr& h = sections[i].header;
    if ((h.sh_type != SHT_REL && h.sh_type != SHT_RELA) || h.sh_info == 0 || h.sh_info >= sections.size()) continue;
    const SectionHeader& target = sections[h.sh_info];
    // Compressed debug sections are read as they are, without relocation.
    if (!is_debug_target(target.name) || !target.has_bytes || (target.header.sh_flags & SHF_COMPRESSED)) continue;
    if (h.sh_link == 0 || h.sh_link >= sections.size() || sections[h.sh_link].header.sh_type != SHT_SYMTAB)
      malformed("relocation section " + sections[i].name + " has no symbol table");
    bool rela = h.sh_type == SHT_RELA;
    std::size_t entry = gelf_fsize(image.elf(), rela ? ELF_T_RELA : ELF_T_REL, 1, EV_CURRENT);
    Elf_Data* data = image.entries(i, entry);
    Elf_Data* symbols = image.entries(h.sh_link, gelf_fsize(image.elf(), ELF_T_SYM, 1, EV_CURRENT));
    if (!data || !symbols) continue;
    std::size_t count = h.sh_size / entry;
    for (std::size_t r = 0; r < count; ++r) {
      GElf_Rela rel = relocation(data, rela, r, sections[i].name);
      const RelocationKind* kind = kind_of(image.machine(), static_cast<std::uint32_t>(GELF_R_TYPE(rel.r_info)));
      if (!kind) continue;  // not one that debug information uses
      if (rel.r_offset > target.header.sh_size || target.header.sh_size - rel.r_offset < kind->bytes)
        malformed("a relocation in " + sections[i].name + " lies outside " + target.name);
      GElf_Sym sym;
      if (!gelf_getsym(symbols, static_cast<int>(GELF_R_SYM(rel.r_info)), &sym))
        malformed("a relocation in " + sections[i].name + " names no symbol");
      std::uint64_t value = sym.st_value;
      if (sym.st_shndx != SHN_UNDEF && sym.st_shndx < sections.size()) value += sections[sym.st_shndx].header.sh_addr;
      unsigned char* place = copy.data() + target.header.sh_offset + rel.r_offset;
      std::uint64_t addend = rela ? static_cast<std::uint64_t>(rel.r_addend)
                                  : read_value(place, kind->bytes, image.big_endian());
      value += addend;
      if (kind->pc_relative) value -= target.header.sh_addr + rel.r_offset;
      write_value(place, kind->bytes, image.big_endian(), value);
    }
  }
  return copy;
}

}  // namespace elf
}  // namespace objscope
