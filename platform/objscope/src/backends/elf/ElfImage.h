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
  bool has_bytes;  // not SHT_NOBITS and not empty: [offset, offset + size) lies in the file
};

// Relocation `index` of a relocation section's data (`rela`: SHT_RELA), the
// addend 0 for SHT_REL; r_info in the 64-bit layout for both classes.
GElf_Rela relocation(Elf_Data* data, bool rela, std::size_t index, const std::string& section);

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
  const std::vector<GElf_Phdr>& segments() const { return m_segments; }
  // The raw bytes of section `index` (null when it has none).
  const unsigned char* bytes(std::size_t index) const;
  // The libelf data of section `index` in the host's byte order; checks
  // that it holds whole entries of `entry_size` bytes.
  Elf_Data* entries(std::size_t index, std::size_t entry_size) const;
  // The first section of that type, or 0.
  std::size_t find_type(GElf_Word type) const;
  std::size_t find_name(const char* name) const;

 private:
  void read_sections();
  void read_segments();

  const unsigned char* m_data;
  std::size_t m_size;
  ElfHandle m_handle;
  GElf_Ehdr m_header;
  std::vector<SectionHeader> m_sections;
  std::vector<GElf_Phdr> m_segments;
};

}  // namespace elf
}  // namespace objscope
