// The register numbers that call-frame information names, checked once per
// CFI section before libdw reads it.  libdw keeps one rule per register up
// to the highest number an entry names, and a copy of that table for each
// state DW_CFA_remember_state keeps: a single huge number, or a long run of
// remembered states, in a few bytes of an entry costs gigabytes of zeroed
// memory at the first lookup of an address it covers.  The check decodes
// each entry's instructions only far enough to read their register operands
// and remembered states and to step over the other operands.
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

// The register rules libdw may hold at once for one entry, at most: its
// table (one rule per register up to the highest named) for the state in
// use and for each remembered one; some 8 MiB.  Real entries stay far
// below it (some 130 registers, a state or two remembered).
constexpr std::uint64_t kMaxCfiRules = std::uint64_t{1} << 20;

// What a stream of CFA instructions asks of libdw's tables.
struct CfiDemand {
  std::uint64_t highest = 0;  // the highest register number named (0 when none)
  std::uint64_t depth = 0;    // the most states remembered at once
};

// The demand of the instructions in [begin, end).  The scan ends early at an
// opcode it does not know or an operand cut short: libdw cannot read past
// either.
CfiDemand scan_cfi_instructions(const std::uint8_t* begin, const std::uint8_t* end, CfiAddress address);

// Refuses the file (malformed) when an entry of the CFI libdw reads from
// `elf` names a register beyond kMaxCfiRegister or, with its CIE, asks for
// more than kMaxCfiRules: every .debug_frame section, or (`eh_frame`) every
// .eh_frame section and the exception-handling frames that the program
// header PT_GNU_EH_FRAME leads to, which libdw finds without a section name.
void check_cfi_sections(Elf* elf, bool eh_frame);

}  // namespace elf
}  // namespace objscope
