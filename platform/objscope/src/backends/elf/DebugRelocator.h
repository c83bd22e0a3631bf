// The image the DWARF reader reads, when it is not the file itself.
//
// A relocatable object leaves the addresses and string offsets of its
// debug information to the linker: the copy has the relocations of the
// debug sections (and .eh_frame) applied as if the object were linked with
// every allocated section at the address that ElfImage::section_address
// gives it, and those addresses in its section headers.
//
// Compressed debug sections are inflated into the copy (after the file's
// own bytes, their headers pointing there), so the relocations apply to
// the inflated bytes and libelf never writes to the file's own image.
#pragma once

#include <vector>

#include "backends/elf/ElfImage.h"

namespace objscope {
namespace elf {

// Whether the file needs a prepared copy: a relocatable object with
// sections, or a file with compressed debug sections.
bool needs_debug_image(const ElfImage& image);
// The prepared copy of `image`.
std::vector<unsigned char> prepare_debug_image(const ElfImage& image);

}  // namespace elf
}  // namespace objscope
