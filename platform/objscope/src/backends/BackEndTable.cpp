// The back ends the reader knows, in the order they are asked.  A new
// back end adds its files and one line here.
#include "backends/BackEnd.h"
#include "backends/elf/ElfBackEnd.h"
#include "backends/json/JsonBackEnd.h"

namespace objscope {

const std::vector<const BackEnd*>& back_ends() {
  static const json::JsonBackEnd json_descriptions;
  static const elf::ElfBackEnd elf_files;
  static const std::vector<const BackEnd*> table = {
      &json_descriptions,
      &elf_files,
  };
  return table;
}

}  // namespace objscope
