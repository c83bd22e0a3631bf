// Relocatable objects leave the addresses and string offsets of their debug
// information to the linker.  The relocator makes a copy of the image with
// the relocations of the debug sections (and .eh_frame) applied, as if the
// file were linked with every section at its own address, so the DWARF
// reader sees the values the symbol table gives.
#pragma once

#include <vector>

#include "backends/elf/ElfImage.h"

namespace objscope {
namespace elf {

// The relocated copy of `image` (a relocatable object).
std::vector<unsigned char> relocate_debug_sections(const ElfImage& image);

}  // namespace elf
}  // namespace objscope
