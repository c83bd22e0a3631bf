/*
 * Opens an ELF image held in memory and checks it before other readers use it. The constructor
 * checks the identification bytes and file header, then reads the section headers, the program
 * headers and last the section addresses, which are worked out from the section headers. A failed
 * check leaves through malformed, so a constructed object has passed them all. The accessors then
 * hand out pointers into the caller's buffer or data owned by the libelf handle, so the buffer
 * must outlive the object.
 */
#include "backends/elf/ElfImage.h"

#include <cstring>

#include "backends/BackEnd.h"
#include "kvx/kvx_common.h"

namespace objscope {
namespace elf {

namespace {

// The argument -1 asks for the most recent error, so this has to run before another libelf call
// can replace it.
std::string libelf_error() {
  const char* text = elf_errmsg(-1);
  return text ? text : "unknown libelf error";
}

// Compares by subtraction because offset + length could wrap: offset 0xFFFFFFFFFFFFFFF0 with
// length 0x20 would add up to 0x10 and seem to fit. An empty range at offset == size does fit.
bool fits(std::uint64_t offset, std::uint64_t length, std::size_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace

void malformed(const std::string& text) { throw LoadError(kvx_err_bad_object, text); }

ElfHandle::ElfHandle(const unsigned char* data, std::size_t size) {
  // libelf requires elf_version before other calls; without it elf_memory fails.
  if (elf_version(EV_CURRENT) == EV_NONE) malformed("libelf: " + libelf_error());
  // libelf only writes to the image on elf_update, which the reader never
  // calls, so the constant image may back the handle.
  m_elf = elf_memory(reinterpret_cast<char*>(const_cast<unsigned char*>(data)), size);
  // Throwing here skips the destructor, but there is no handle to end in this case.
  if (!m_elf) malformed("not a readable ELF file: " + libelf_error());
}

ElfHandle::~ElfHandle() { elf_end(m_elf); }

// The handle is a member already built when the body runs, so a check that throws below still ends
// it.
ElfImage::ElfImage(const unsigned char* data, std::size_t size) : m_data(data), m_size(size), m_handle(data, size) {
  if (elf_kind(elf()) != ELF_K_ELF) malformed("not an ELF object file");
  // Must precede the reads of the class and byte order, which index into the identification bytes.
  if (size < EI_NIDENT) malformed("truncated ELF header");
  unsigned char elf_class = data[EI_CLASS], order = data[EI_DATA];
  if ((elf_class != ELFCLASS32 && elf_class != ELFCLASS64) || (order != ELFDATA2LSB && order != ELFDATA2MSB))
    malformed("unknown ELF class or byte order");
  std::size_t header_size = elf_class == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  if (size < header_size) malformed("truncated ELF header");
  if (!gelf_getehdr(elf(), &m_header)) malformed("bad ELF header: " + libelf_error());
  read_sections();
  read_segments();
  lay_out_sections();
}

// Fills m_addresses, one entry per section. Linked files, and relocatable objects where an
// allocated section has a nonzero address, keep sh_addr; otherwise allocated sections are placed
// one after another from 0.
void ElfImage::lay_out_sections() {
  m_addresses.assign(m_sections.size(), 0);
  bool placed = false;  // a relocatable object whose sections have addresses keeps them
  for (std::size_t i = 1; i < m_sections.size(); ++i) {
    m_addresses[i] = m_sections[i].header.sh_addr;
    if (m_sections[i].header.sh_flags & SHF_ALLOC) placed = placed || m_sections[i].header.sh_addr != 0;
  }
  if (!relocatable() || placed) return;
  m_laid_out = true;
  std::uint64_t next = 0;
  for (std::size_t i = 1; i < m_sections.size(); ++i) {
    const GElf_Shdr& h = m_sections[i].header;
    if (!(h.sh_flags & SHF_ALLOC)) continue;
    // The rounding mask works only for powers of two, so an alignment of 0, 1 or, say, 24 counts
    // as 1.
    std::uint64_t align = h.sh_addralign > 1 && (h.sh_addralign & (h.sh_addralign - 1)) == 0 ? h.sh_addralign : 1;
    // Rounds up to the alignment: with next 0x13 and align 16, (0x13 + 15) & ~15 gives 0x20.
    std::uint64_t start = (next + align - 1) & ~(align - 1);
    // The first test catches a rounding that wrapped round to a low address, the second a section
    // whose end would pass the top of the address space.
    if (start < next || h.sh_size > ~std::uint64_t{0} - start)
      malformed("section " + m_sections[i].name + " does not fit the address space");
    m_addresses[i] = start;
    next = start + h.sh_size;
  }
}

// In an object laid out here, st_value is an offset into its section: value 0x10 in a section
// placed at 0x20 gives 0x30. SHN_XINDEX lies in the reserved range but stands for a real section,
// so it is kept out of the special cases.
std::uint64_t ElfImage::symbol_address(const GElf_Sym& symbol, Elf32_Word extended) const {
  std::size_t section = symbol.st_shndx == SHN_XINDEX ? extended : symbol.st_shndx;
  bool special = symbol.st_shndx == SHN_UNDEF || (symbol.st_shndx >= SHN_LORESERVE && symbol.st_shndx != SHN_XINDEX);
  if (!m_laid_out || special || section >= m_sections.size()) return symbol.st_value;
  return symbol.st_value + m_addresses[section];
}

void ElfImage::read_sections() {
  std::size_t count = 0, names = 0;
  if (m_header.e_shoff == 0 && m_header.e_shnum == 0) return;  // no section table
  std::size_t entry = is_64() ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  if (m_header.e_shentsize != entry) malformed("section header size " + std::to_string(m_header.e_shentsize));
  // libelf quietly drops a table that does not fit the file: check it here.
  std::uint64_t stated = m_header.e_shnum == 0 ? 1 : m_header.e_shnum;
  // An e_shnum of 0 with a table present means that the real count is stored in section header 0,
  // so at least that one header must fit before libelf is asked for the count.
  if (m_header.e_shoff == 0 || !fits(m_header.e_shoff, stated * entry, m_size))
    malformed("the section table lies outside the file");
  if (elf_getshdrnum(elf(), &count) != 0) malformed("bad section table: " + libelf_error());
  if (count == 0 || (m_header.e_shnum != 0 && count != m_header.e_shnum)) malformed("bad section table");
  // Repeated with the final count, since the check above may have covered one header only.
  if (!fits(m_header.e_shoff, static_cast<std::uint64_t>(count) * entry, m_size))
    malformed("the section table lies outside the file");
  if (elf_getshdrstrndx(elf(), &names) != 0) malformed("bad section name table: " + libelf_error());
  if (names >= count) malformed("section name table index " + std::to_string(names) + " out of range");
  m_sections.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    Elf_Scn* scn = elf_getscn(elf(), i);
    SectionHeader& s = m_sections[i];
    if (!scn || !gelf_getshdr(scn, &s.header)) malformed("bad section header " + std::to_string(i));
    // The size of a SHT_NOBITS section is memory it takes up, not file bytes, so its range is not
    // compared with the file.
    s.has_bytes = s.header.sh_type != SHT_NOBITS && s.header.sh_type != SHT_NULL && s.header.sh_size != 0;
    if (s.has_bytes && !fits(s.header.sh_offset, s.header.sh_size, m_size))
      malformed("section " + std::to_string(i) + " lies outside the file");
  }
  const SectionHeader& table = m_sections[names];
  for (std::size_t i = 1; i < count; ++i) {
    std::uint64_t at = m_sections[i].header.sh_name;
    if (!table.has_bytes || at >= table.header.sh_size)
      malformed("section " + std::to_string(i) + " has a name outside the name table");
    const char* begin = reinterpret_cast<const char*>(m_data + table.header.sh_offset + at);
    // The offset is known to be below sh_size, so there is at least one byte to search, and the
    // search ends with the name table.
    std::size_t room = static_cast<std::size_t>(table.header.sh_size - at);
    const void* end = std::memchr(begin, 0, room);
    if (!end) malformed("section " + std::to_string(i) + " has an unterminated name");
    m_sections[i].name.assign(begin, static_cast<const char*>(end));
    m_sections[i].name_in_image = begin;
  }
}

// Checks the program header table only. The ranges that the headers state, p_offset and p_filesz,
// are not compared with the image, so code that follows them has to do that itself.
void ElfImage::read_segments() {
  std::size_t count = 0;
  if (m_header.e_phoff == 0 && m_header.e_phnum == 0) return;
  std::size_t entry = is_64() ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
  if (elf_getphdrnum(elf(), &count) != 0) malformed("bad program header table: " + libelf_error());
  if (count == 0) return;
  if (m_header.e_phentsize != entry) malformed("program header size " + std::to_string(m_header.e_phentsize));
  if (!fits(m_header.e_phoff, static_cast<std::uint64_t>(count) * entry, m_size))
    malformed("the program header table lies outside the file");
  m_segments.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    if (!gelf_getphdr(elf(), static_cast<int>(i), &m_segments[i]))
      malformed("bad program header " + std::to_string(i) + ": " + libelf_error());
}

// A failed find_type or find_name gives 0, the null section, for which this returns null; callers
// can pass their result on unchecked.
const unsigned char* ElfImage::bytes(std::size_t index) const {
  if (index >= m_sections.size() || !m_sections[index].has_bytes) return nullptr;
  return m_data + m_sections[index].header.sh_offset;
}

// The size check comes before the test for bytes, so a section without file bytes is also refused
// if its size is uneven. A null result means that there are no entries to read, while a libelf
// failure throws. The data belongs to the handle.
Elf_Data* ElfImage::entries(std::size_t index, std::size_t entry_size) const {
  const SectionHeader& s = m_sections.at(index);
  if (entry_size == 0 || s.header.sh_size % entry_size != 0)
    malformed("section " + s.name + " does not hold whole entries");
  if (!s.has_bytes) return nullptr;
  Elf_Data* data = elf_getdata(elf_getscn(elf(), index), nullptr);
  if (!data) malformed("section " + s.name + ": " + libelf_error());
  return data;
}

Relocation ElfImage::relocation(Elf_Data* data, bool rela, std::size_t index, const std::string& section) const {
  // Zeroed so that the addend stays 0 for a SHT_REL entry, which has none.
  GElf_Rela entry{};
  if (rela) {
    if (!gelf_getrela(data, static_cast<int>(index), &entry)) malformed("bad relocation in " + section);
  } else {
    GElf_Rel plain;
    if (!gelf_getrel(data, static_cast<int>(index), &plain)) malformed("bad relocation in " + section);
    entry.r_offset = plain.r_offset;
    entry.r_info = plain.r_info;
  }
  Relocation out{entry.r_offset, GELF_R_SYM(entry.r_info), static_cast<std::uint32_t>(GELF_R_TYPE(entry.r_info)),
                 entry.r_addend};
  if (machine() == EM_MIPS && is_64()) {
    // r_sym (32 bits), r_ssym, r_type3, r_type2, r_type (8 bits each), in
    // the file's byte order; libelf read it as one 64-bit number.
    std::uint64_t info = entry.r_info;
    if (!big_endian()) {
      // Moves the fields to where a big-endian file has them. Symbol 5 with r_type 3 and r_type2
      // 0x12 is read as 0x0312000000000005 and becomes 0x0000000500001203, hence symbol 5 and type
      // 0x1203.
      info = (info & 0xFFFFFFFFu) << 32 | (info >> 56) | (info >> 40 & 0xFF00) | (info >> 24 & 0xFF0000) |
             (info >> 8 & 0xFF000000u);
    }
    out.symbol = info >> 32;
    // Bits 24 to 31 hold r_ssym, which is left out of the type.
    out.type = static_cast<std::uint32_t>((info & 0xFF) | (info >> 8 & 0xFF) << 8 | (info >> 16 & 0xFF) << 16);
  }
  return out;
}

// The search starts at 1, so 0 can only mean that nothing was found.
std::size_t ElfImage::find_type(GElf_Word type) const {
  for (std::size_t i = 1; i < m_sections.size(); ++i)
    if (m_sections[i].header.sh_type == type) return i;
  return 0;
}

// Section names may repeat; the first in section order is returned.
std::size_t ElfImage::find_name(const char* name) const {
  for (std::size_t i = 1; i < m_sections.size(); ++i)
    if (m_sections[i].name == name) return i;
  return 0;
}

}  // namespace elf
}  // namespace objscope
