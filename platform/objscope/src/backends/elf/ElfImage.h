// One ELF file in memory, opened with libelf: the file header, the section
// headers and program headers, each checked against the image once, so the
// readers built on it may index without further checks.
#pragma once

#include <gelf.h>
#include <libelf.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace objscope {
namespace elf {

// Throws LoadError(kvx_err_bad_object) with `text`.
[[noreturn]] void malformed(const std::string& text);

// An Elf handle that ends with its owner.
class ElfHandle {
 public:
  ElfHandle(const unsigned char* data, std::size_t size);
  ~ElfHandle();
  ElfHandle(const ElfHandle&) = delete;
  ElfHandle& operator=(const ElfHandle&) = delete;
  Elf* get() const { return m_elf; }

 private:
  Elf* m_elf = nullptr;
};

struct SectionHeader {
  GElf_Shdr header;
  std::string name;
  const char* name_in_image = "";  // the same, where the image holds it
  bool has_bytes;  // not SHT_NOBITS and not empty: [offset, offset + size) lies in the file
};

// One relocation entry, decoded: the addend 0 for SHT_REL.
struct Relocation {
  std::uint64_t offset;
  std::uint64_t symbol;
  std::uint32_t type;
  std::int64_t addend;
};

class ElfImage {
 public:
  ElfImage(const unsigned char* data, std::size_t size);

  Elf* elf() const { return m_handle.get(); }
  const GElf_Ehdr& header() const { return m_header; }
  bool is_64() const { return m_header.e_ident[EI_CLASS] == ELFCLASS64; }
  bool big_endian() const { return m_header.e_ident[EI_DATA] == ELFDATA2MSB; }
  unsigned int machine() const { return m_header.e_machine; }
  bool relocatable() const { return m_header.e_type == ET_REL; }

  const unsigned char* data() const { return m_data; }
  std::size_t size() const { return m_size; }

  // Every section, ELF index 0 (the null section) included.
  const std::vector<SectionHeader>& sections() const { return m_sections; }
  // Where section `index` lies in memory.  Linked files: sh_addr.  In a
  // relocatable object every allocated section starts at 0 in the file; the
  // reader gives each one a place of its own instead, in section order, each
  // aligned and after the one before, as debuggers lay out an object file,
  // so that code of different sections never shares an address.  0 for
  // sections that are not allocated and for an index out of range.
  std::uint64_t section_address(std::size_t index) const {
    return index < m_addresses.size() ? m_addresses[index] : 0;
  }
  // The address a symbol stands for: its value plus the address of its
  // section in a relocatable object, the value itself otherwise (and for
  // undefined, absolute and common symbols).  `extended` is the section
  // index from SHT_SYMTAB_SHNDX for st_shndx SHN_XINDEX.
  std::uint64_t symbol_address(const GElf_Sym& symbol, Elf32_Word extended) const;
  const std::vector<GElf_Phdr>& segments() const { return m_segments; }
  // The raw bytes of section `index` (null when it has none).
  const unsigned char* bytes(std::size_t index) const;
  // The libelf data of section `index` in the host's byte order; checks
  // that it holds whole entries of `entry_size` bytes.
  Elf_Data* entries(std::size_t index, std::size_t entry_size) const;
  // Relocation `index` of relocation section `section`'s data (`rela`:
  // SHT_RELA).  The 64-bit MIPS layout of r_info (a symbol and three types)
  // is decoded too; a second or third type there counts in bits 8 to 23.
  Relocation relocation(Elf_Data* data, bool rela, std::size_t index, const std::string& section) const;
  // The first section of that type, or 0.
  std::size_t find_type(GElf_Word type) const;
  std::size_t find_name(const char* name) const;

 private:
  void read_sections();
  void read_segments();
  void lay_out_sections();

  const unsigned char* m_data;
  std::size_t m_size;
  ElfHandle m_handle;
  GElf_Ehdr m_header;
  std::vector<SectionHeader> m_sections;
  std::vector<GElf_Phdr> m_segments;
  std::vector<std::uint64_t> m_addresses;  // per section, see section_address
  bool m_laid_out = false;                 // a relocatable object placed by the reader
};

}  // namespace elf
}  // namespace objscope
