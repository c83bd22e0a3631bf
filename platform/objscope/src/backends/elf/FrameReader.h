// Frame ranges and register saves of functions from the call-frame
// information (.debug_frame, else .eh_frame): one frame range per CFI row
// inside the function, with the rules for the return address and the
// caller's frame pointer; a register save wherever a register is kept in
// the frame.  A location in the frame is register indirect from the CFA's
// register; frame size is the largest CFA offset, the frame-pointer
// register is the CFA's register in the function's longest row (its body),
// and the register mask has a bit per saved register.
#pragma once

#include <elfutils/libdw.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "model/ObjectModel.h"

namespace objscope {
namespace elf {

class FrameReader {
 public:
  FrameReader(Dwarf* dwarf, Elf* elf, int frame_pointer, int thumb_frame_pointer, int registers);
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Appends the function's frame ranges and register saves to the file's
  // tables, and sets their runs and the frame figures in `function`.
  void describe(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges, bool thumb,
                model::ObjectFile& file, model::Function& function) const;

 private:
  void describe_rows(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges, bool thumb,
                     model::ObjectFile& file, model::Function& function) const;

  Dwarf_CFI* m_cfi = nullptr;
  Dwarf_CFI* m_owned = nullptr;  // from .eh_frame: ended here
  int m_frame_pointer, m_thumb_frame_pointer, m_registers;
};

}  // namespace elf
}  // namespace objscope
