// Fills the model from the ELF tables: the file header, sections (the null
// section left out, so section n of the model is ELF section n), segments,
// relocations, the symbol table in table order, source files from the
// STT_FILE symbols and the ARM build attributes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/elf/ElfImage.h"
#include "model/ObjectModel.h"

namespace objscope {
namespace elf {

class ElfTables {
 public:
  ElfTables(const ElfImage& image, model::ObjectFile& file) : m_image(image), m_file(file) {}
  // Everything but the bytes of sections and segments, which copy_bytes
  // adds (after the debug information is read and its reader's memory
  // given back, to keep the peak low).
  void read();
  void copy_bytes();

  // The symbol of that name and code or data address (Thumb bit cleared),
  // or kNone.
  std::size_t find_symbol(const std::string& name, std::uint64_t address) const;
  // The frame-pointer register of the machine (DWARF number), -1 when it
  // has none the reader knows.
  int frame_pointer_register(bool thumb) const;
  // How many DWARF registers the machine has (register saves look at these).
  int register_count() const;

 private:
  void read_header();
  void read_sections();
  void read_segments();
  void read_relocations();
  void read_symbols();
  void read_symbol_files();
  void read_attributes();
  void read_register_mappings();

  const ElfImage& m_image;
  model::ObjectFile& m_file;
  std::unordered_multimap<std::string, std::size_t> m_by_name;  // symbols with an address
};

}  // namespace elf
}  // namespace objscope
