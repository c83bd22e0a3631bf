/*
 * Prepares a private copy of an ELF file so that libdw can read its debug information directly.
 * The constructor checks the claimed sizes, patches section addresses into the raw bytes, opens a
 * libelf handle on them, inflates the compressed debug sections and, for a relocatable object,
 * applies relocations. Each step relies on the one before it. Relocation records and symbols are
 * read through the original image, while results are written into the buffers of the copy's
 * handle.
 */
#include "backends/elf/DebugRelocator.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "backends/elf/CompressedSections.h"
#include "backends/elf/RelocationRules.h"

namespace objscope {
namespace elf {

namespace {

bool is_debug_target(const std::string& name) {
  return name.compare(0, 6, ".debug") == 0 || name.compare(0, 7, ".zdebug") == 0 || name == ".eh_frame";
}

// Index i counts from the least significant byte in either order. The big-endian bytes 12 34 give
// 0x34 first, then 0x12 shifted by 8, so 0x1234.
std::uint64_t read_value(const unsigned char* at, unsigned int bytes, bool big_endian) {
  std::uint64_t value = 0;
  for (unsigned int i = 0; i < bytes; ++i)
    value |= static_cast<std::uint64_t>(at[big_endian ? bytes - 1 - i : i]) << (8 * i);
  return value;
}

// Bits above the field's width are dropped, which lets callers compute in 64 bits and store a
// wrapped result in a narrower field.
void write_value(unsigned char* at, unsigned int bytes, bool big_endian, std::uint64_t value) {
  for (unsigned int i = 0; i < bytes; ++i)
    at[big_endian ? bytes - 1 - i : i] = static_cast<unsigned char>(value >> (8 * i));
}

// Writes the address of section header `section` in the raw bytes of the
// copy, before libelf reads them.
void set_address(const ElfImage& image, unsigned char* bytes, std::size_t section, std::uint64_t value) {
  bool wide = image.is_64();
  // The offset of sh_addr differs between the two ELF classes, so the field is located by hand
  // from the header table's start, the entry size and the section index.
  std::size_t at = image.header().e_shoff + section * image.header().e_shentsize +
                   (wide ? offsetof(Elf64_Shdr, sh_addr) : offsetof(Elf32_Shdr, sh_addr));
  if (!wide && value > 0xFFFFFFFFu) malformed("section " + image.sections()[section].name + " is too large");
  write_value(bytes + at, wide ? 8 : 4, image.big_endian(), value);
}

// Inflates the compressed debug sections of the copy's handle, where libelf
// keeps them until the handle ends.  ".zdebug_info" is named ".debug_info"
// in place (one byte shorter), as libdw looks for it.
void inflate(const ElfImage& image, Elf* elf, unsigned char* bytes) {
  const std::vector<SectionHeader>& sections = image.sections();
  for (std::size_t i = 1; i < sections.size(); ++i) {
    if (!is_debug_target(sections[i].name) || !is_compressed(sections[i])) continue;
    Elf_Scn* scn = elf_getscn(elf, i);
    int status = (sections[i].header.sh_flags & SHF_COMPRESSED) ? elf_compress(scn, 0, 0) : elf_compress_gnu(scn, 0, 0);
    // A zero type asks libelf to decompress. Fetching the data as well makes a section without
    // readable contents fail here rather than later in libdw.
    if (status < 0 || !elf_getdata(scn, nullptr)) {
      const char* reason = elf_errmsg(-1);
      malformed("compressed section " + sections[i].name + " does not inflate" + (reason ? std::string(": ") + reason : ""));
    }
    const std::string& name = sections[i].name;
    std::string plain = uncompressed_name(name);
    if (plain != name) {
      std::size_t names = 0;
      if (elf_getshdrstrndx(image.elf(), &names) != 0 || names >= sections.size()) malformed("no section name table");
      // The new name and its terminator fit inside the old one: ".zdebug_info" takes 13 bytes with
      // its terminator, ".debug_info" 12. The section's sh_name offset therefore stays valid.
      std::memcpy(bytes + sections[names].header.sh_offset + sections[i].header.sh_name, plain.c_str(), plain.size() + 1);
    }
  }
}

void apply_relocations(const ElfImage& image, Elf* elf) {
  const std::vector<SectionHeader>& sections = image.sections();
  std::size_t symbol_size = gelf_fsize(image.elf(), ELF_T_SYM, 1, EV_CURRENT);
  for (std::size_t i = 1; i < sections.size(); ++i) {
    const GElf_Shdr& h = sections[i].header;
    // For a relocation section, sh_info is the index of the section it changes; 0 means there is
    // no such single target.
    if ((h.sh_type != SHT_REL && h.sh_type != SHT_RELA) || h.sh_info == 0 || h.sh_info >= sections.size()) continue;
    const SectionHeader& target = sections[h.sh_info];
    if (!is_debug_target(target.name) || !target.has_bytes) continue;
    // The target's bytes as libdw will read them: inflated, in the copy.
    Elf_Data* bytes = elf_getdata(elf_getscn(elf, h.sh_info), nullptr);
    if (!bytes || !bytes->d_buf) continue;
    unsigned char* base = static_cast<unsigned char*>(bytes->d_buf);
    std::size_t size = bytes->d_size;
    if (h.sh_link == 0 || h.sh_link >= sections.size() || sections[h.sh_link].header.sh_type != SHT_SYMTAB)
      malformed("relocation section " + sections[i].name + " has no symbol table");
    bool rela = h.sh_type == SHT_RELA;
    std::size_t entry = gelf_fsize(image.elf(), rela ? ELF_T_RELA : ELF_T_REL, 1, EV_CURRENT);
    Elf_Data* data = image.entries(i, entry);
    Elf_Data* symbols = image.entries(h.sh_link, symbol_size);
    if (!data || !symbols) continue;
    Elf_Data* extended = nullptr;
    // A symbol whose section index does not fit in 16 bits keeps it in a separate table, tied to
    // the symbol table by sh_link. Without that table, extended stays null.
    for (std::size_t x = 1; x < sections.size(); ++x)
      if (sections[x].header.sh_type == SHT_SYMTAB_SHNDX && sections[x].header.sh_link == h.sh_link)
        extended = image.entries(x, sizeof(Elf32_Word));
    std::uint64_t target_address = image.section_address(h.sh_info);
    std::size_t count = h.sh_size / entry;
    for (std::size_t r = 0; r < count; ++r) {
      Relocation rel = image.relocation(data, rela, r, sections[i].name);
      const RelocationRule* rule = relocation_rule(image.machine(), rel.type);
      if (!rule)
        malformed("unknown relocation type " + std::to_string(rel.type) + " for " + machine_name(image.machine()) +
                  " in " + sections[i].name);
      // This comes before the bounds and symbol checks, so a no-op relocation is accepted whatever
      // its offset or symbol.
      if (rule->operation == RelocationRule::kNone) continue;
      // Subtracting after the first test avoids an offset sum that could wrap. With size 100,
      // offset 98 and a 4-byte field, 2 is less than 4 and the file is refused.
      if (rel.offset > size || size - rel.offset < rule->bytes)
        malformed("a relocation in " + sections[i].name + " lies outside " + target.name);
      GElf_Sym sym;
      Elf32_Word shndx = 0;
      if (rel.symbol > INT32_MAX || !gelf_getsymshndx(symbols, extended, static_cast<int>(rel.symbol), &sym, &shndx))
        malformed("a relocation in " + sections[i].name + " names no symbol");
      unsigned char* place = base + rel.offset;
      bool big = image.big_endian();
      std::uint64_t in_place = read_value(place, rule->bytes, big);
      // REL records carry no addend, so the field's old contents serve. A 4-byte -4 reads as
      // 0xFFFFFFFC; added to 0x1000 it gives 0x100000FFC, and the 4-byte write leaves 0xFFC.
      std::uint64_t addend = rela ? static_cast<std::uint64_t>(rel.addend) : in_place;
      // A thread-local symbol's value is already an offset within the thread-local block, so no
      // section address is added.
      std::uint64_t symbol = rule->operation == RelocationRule::kTlsOffset ? sym.st_value : image.symbol_address(sym, shndx);
      std::uint64_t value = symbol + addend;  // unsigned: wraps as the linker's arithmetic does
      switch (rule->operation) {
        case RelocationRule::kPcRelative:
          // The place is the target section's address plus the offset. Symbol 0x5000 used at
          // 0x1000 + 0x10 with addend 0 gives 0x3FF0.
          value -= target_address + rel.offset;
          break;
        case RelocationRule::kAdd:
          // Add and subtract records work in pairs on one field to form a difference, each reading
          // what the previous one wrote. From 0, adding 0x120 and then subtracting 0x100 leaves
          // 0x20, so records must run in table order.
          value = in_place + symbol + static_cast<std::uint64_t>(rel.addend);
          break;
        case RelocationRule::kSubtract:
          value = in_place - (symbol + static_cast<std::uint64_t>(rel.addend));
          break;
        case RelocationRule::kSet6:
          // The top two bits belong to the opcode sharing this byte and must survive. With 0x40 in
          // place and value 0x1234, the result is 0x40 | 0x34 = 0x74.
          value = (in_place & 0xC0) | (value & 0x3F);
          break;
        case RelocationRule::kSubtract6:
          // Continuing from 0x74, subtracting 0x1230 leaves 4 in the low six bits, so the byte
          // becomes 0x44.
          value = (in_place & 0xC0) | ((in_place - (symbol + static_cast<std::uint64_t>(rel.addend))) & 0x3F);
          break;
        default:
          break;
      }
      write_value(place, rule->bytes, big, value);
    }
  }
}

}  // namespace

bool needs_debug_image(const ElfImage& image) {
  // Index 0 is the reserved null section, so a count above one means there is a real section.
  if (image.relocatable() && image.sections().size() > 1) return true;
  for (const SectionHeader& s : image.sections())
    if (is_debug_target(s.name) && is_compressed(s)) return true;
  return false;
}

// The comma expression runs the size check before the copy is made. Addresses go in before the
// handle opens, since libelf may keep the headers it reads. Inflation precedes relocation because
// relocation offsets count in inflated bytes.
DebugImage::DebugImage(const ElfImage& image, const ImageView& view) : m_bytes((check_compressed_sizes(image), view)) {
  const std::vector<SectionHeader>& sections = image.sections();
  for (std::size_t i = 1; i < sections.size(); ++i)
    if ((sections[i].header.sh_flags & SHF_ALLOC) && image.section_address(i) != sections[i].header.sh_addr)
      set_address(image, m_bytes.data(), i, image.section_address(i));
  m_handle = std::make_unique<ElfHandle>(m_bytes.data(), m_bytes.size());
  inflate(image, m_handle->get(), m_bytes.data());
  if (image.relocatable()) apply_relocations(image, m_handle->get());
}

}  // namespace elf
}  // namespace objscope
