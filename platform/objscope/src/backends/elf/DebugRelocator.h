// The image the DWARF reader reads, when it is not the file itself: a
// private copy of the file's bytes (the file mapped again, so that only the
// pages changed here take memory of their own) with its libelf handle.
//
// A relocatable object leaves the addresses and string offsets of its
// debug information to the linker: the copy has the relocations of the
// debug sections (and .eh_frame) applied as if the object were linked with
// every allocated section at the address that ElfImage::section_address
// gives it, and those addresses in its section headers.
//
// Compressed debug sections are inflated once, by the copy's handle, which
// keeps them until it ends; the relocations apply to the inflated bytes.
// The file's own image, whose bytes the model keeps, is never changed.
#pragma once

#include <memory>

#include "backends/elf/ElfImage.h"
#include "core/FileImage.h"

namespace objscope {
namespace elf {

// Whether the file needs a prepared copy: a relocatable object with
// sections, or a file with compressed debug sections.
bool needs_debug_image(const ElfImage& image);
class DebugImage {
 public:
  // `view` holds the bytes `image` was opened on.
  DebugImage(const ElfImage& image, const ImageView& view);
  Elf* elf() const { return m_handle->get(); }

 private:
  PrivateCopy m_bytes;
  std::unique_ptr<ElfHandle> m_handle;  // ends before the bytes
};

}  // namespace elf
}  // namespace objscope
