// The register numbers that call-frame information names, checked once per
// CFI section before libdw reads it: libdw keeps one rule per register up to
// the highest number a CIE or FDE names, so a single huge number in an entry
// costs gigabytes of zeroed memory at the first lookup of an address it
// covers.  The check decodes each entry's instructions only far enough to
// read their register operands and step over the others.
#pragma once

#include <elfutils/libdw.h>

#include <cstdint>
#include <string>

namespace objscope {
namespace elf {

// The highest DWARF register number the reader accepts in CFI.  The numbers
// architectures assign stay below it (RISC-V's control and status registers,
// 4096 to 8191, are the highest any ABI gives; PowerPC's reach about 1230,
// AArch64's 127), while libdw's rule table for it is still a few hundred
// kilobytes.
constexpr std::uint64_t kMaxCfiRegister = 16383;

// How DW_CFA_set_loc's operand is encoded: its width in bytes, 0 for a
// LEB128 number.
struct CfiAddress {
  unsigned int width = 4;
};

// The highest register number that the instructions in [begin, end) name
// (0 when they name none).  The scan ends early at an opcode it does not
// know or an operand cut short: libdw cannot read past either.
std::uint64_t highest_cfi_register(const std::uint8_t* begin, const std::uint8_t* end, CfiAddress address);

// Refuses the file (malformed) when an entry of the CFI section `data`
// (.eh_frame layout when `eh_frame`) names a register beyond
// kMaxCfiRegister; `section` names the section in the text.
void check_cfi_registers(Elf* elf, Elf_Data* data, bool eh_frame, const std::string& section);

}  // namespace elf
}  // namespace objscope
