#include "backends/elf/ElfBackEnd.h"

#include <cstring>

#include "backends/elf/DwarfReader.h"
#include "backends/elf/ElfImage.h"
#include "backends/elf/ElfTables.h"

namespace objscope {
namespace elf {

bool ElfBackEnd::recognises(const unsigned char* data, std::size_t size) const {
  return size >= 4 && std::memcmp(data, "\177ELF", 4) == 0;
}

std::unique_ptr<model::ObjectFile> ElfBackEnd::load(const unsigned char* data, std::size_t size) const {
  ElfImage image(data, size);
  auto file = std::make_unique<model::ObjectFile>();
  ElfTables tables(image, *file);
  tables.read();
  DwarfReader(image, tables, *file).read();
  // The lists grew by doubling: give back their slack before the bytes are
  // copied.
  file->symbols.shrink_to_fit();
  file->types.shrink_to_fit();
  tables.copy_bytes();
  return file;
}

}  // namespace elf
}  // namespace objscope
