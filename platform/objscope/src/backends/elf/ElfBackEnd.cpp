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

std::unique_ptr<model::ObjectFile> ElfBackEnd::load(const ImageView& view) const {
  ElfImage image(view.data, view.size);
  auto file = std::make_unique<model::ObjectFile>();
  file->storage = view.owner;  // sections and symbol names point into it
  ElfTables tables(image, *file);
  tables.read();
  DwarfReader(image, view, tables, *file).read();
  // The tables grew by doubling: give back their slack now that libdw's
  // memory is free.
  file->symbols.shrink_to_fit();
  file->globals.shrink_to_fit();
  file->types.shrink_to_fit();
  file->type_lists.shrink_to_fit();
  file->members.shrink_to_fit();
  file->member_functions.shrink_to_fit();
  file->bases.shrink_to_fit();
  file->enumerators.shrink_to_fit();
  file->parameters.shrink_to_fit();
  file->udts.shrink_to_fit();
  file->typedefs.shrink_to_fit();
  file->locations.shrink_to_fit();
  file->local_lists.shrink_to_fit();
  file->line_rows.shrink_to_fit();
  file->line_spans.shrink_to_fit();
  file->functions.shrink_to_fit();
  file->frame_ranges.shrink_to_fit();
  file->register_saves.shrink_to_fit();
  file->texts.forget_index();  // nothing keeps texts after the load
  return file;
}

}  // namespace elf
}  // namespace objscope
