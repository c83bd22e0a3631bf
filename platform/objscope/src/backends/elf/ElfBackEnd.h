// The back end for ELF object files (executables, shared objects and
// relocatable objects of either class and byte order), with their DWARF
// debug information, read through elfutils.
#pragma once

#include "backends/BackEnd.h"

namespace objscope {
namespace elf {

class ElfBackEnd : public BackEnd {
 public:
  const char* name() const override { return "elf"; }
  const char* version() const override { return "1"; }
  bool recognises(const unsigned char* data, std::size_t size) const override;
  std::unique_ptr<model::ObjectFile> load(const ImageView& image) const override;
};

}  // namespace elf
}  // namespace objscope
