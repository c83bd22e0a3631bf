// The scan of CFA instructions for the register numbers they name and the
// states they remember: one encoding of every operand shape, each followed
// by an instruction whose register shows whether the scan stepped over
// exactly the operand's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "backends/elf/CfiRegisters.h"

namespace {

using objscope::elf::CfiAddress;
using objscope::elf::scan_cfi_instructions;

struct Case {
  const char* what;
  std::vector<std::uint8_t> bytes;
  std::uint64_t highest;
  unsigned int address_width = 4;
  std::uint64_t depth = 0;
};

// 0x07 0x02 (DW_CFA_undefined r2) after an operand: the scan reads r2 only
// when it stepped over that operand exactly; the operand bytes themselves
// would read as a higher register.
const Case kCases[] = {
    {"nop", {0x00, 0x07, 0x02}, 2},
    {"advance_loc", {0x41, 0x07, 0x02}, 2},
    {"offset: register in the opcode, ULEB offset", {0x85, 0xFF, 0x07, 0x07, 0x02}, 5},
    {"restore: register in the opcode", {0xC7, 0x07, 0x02}, 7},
    {"set_loc: four-byte address", {0x01, 0x07, 0x7F, 0x07, 0x7F, 0x07, 0x02}, 2},
    {"set_loc: eight-byte address", {0x01, 0x07, 0x7F, 0x07, 0x7F, 0x07, 0x7F, 0x07, 0x7F, 0x07, 0x02}, 2, 8},
    {"set_loc: LEB128 address", {0x01, 0x87, 0x7F, 0x07, 0x02}, 2, 0},
    {"advance_loc1", {0x02, 0x07, 0x07, 0x02}, 2},
    {"advance_loc2", {0x03, 0x07, 0x7F, 0x07, 0x02}, 2},
    {"advance_loc4", {0x04, 0x07, 0x7F, 0x07, 0x7F, 0x07, 0x02}, 2},
    {"MIPS_advance_loc8", {0x1D, 0x07, 0x7F, 0x07, 0x7F, 0x07, 0x7F, 0x07, 0x7F, 0x07, 0x02}, 2},
    {"offset_extended", {0x05, 0x90, 0x01, 0x08}, 144},
    {"restore_extended", {0x06, 0x90, 0x01}, 144},
    {"undefined", {0x07, 0x21}, 33},
    {"same_value", {0x08, 0x22}, 34},
    {"register: both operands registers", {0x09, 0x03, 0x90, 0x01}, 144},
    {"remember_state, restore_state", {0x0A, 0x0B, 0x07, 0x02}, 2, 4, 1},
    {"the most states remembered at once", {0x0A, 0x0A, 0x0B, 0x0A, 0x0A, 0x0B, 0x0B, 0x0B, 0x0A}, 0, 4, 3},
    {"a state restored before any is remembered", {0x0B, 0x0B, 0x0A}, 0, 4, 1},
    {"def_cfa", {0x0C, 0x0D, 0x10}, 13},
    {"def_cfa_register", {0x0D, 0x0B}, 11},
    {"def_cfa_offset", {0x0E, 0xFF, 0x7F, 0x07, 0x02}, 2},
    {"def_cfa_expression: a block", {0x0F, 0x02, 0x07, 0x7F, 0x07, 0x02}, 2},
    {"expression: register and block", {0x10, 0x05, 0x02, 0x07, 0x7F}, 5},
    {"offset_extended_sf", {0x11, 0x06, 0x7C}, 6},
    {"def_cfa_sf", {0x12, 0x07, 0x7E}, 7},
    {"def_cfa_offset_sf", {0x13, 0xFC, 0x7F, 0x07, 0x02}, 2},
    {"val_offset: the fuzz finding's register", {0x14, 0xF6, 0xBE, 0xF2, 0x78, 0x00}, 253534070},
    {"val_offset_sf", {0x15, 0x09, 0x7F}, 9},
    {"val_expression", {0x16, 0x0A, 0x01, 0x9C}, 10},
    {"GNU_window_save", {0x2D, 0x07, 0x02}, 2},
    {"GNU_args_size", {0x2E, 0x90, 0x7F, 0x07, 0x02}, 2},
    {"GNU_negative_offset_extended", {0x2F, 0x0C, 0x04}, 12},
    {"the highest of several", {0x07, 0x03, 0x07, 0x40, 0x07, 0x05}, 64},
    {"a register wider than 64 bits", {0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
     std::numeric_limits<std::uint64_t>::max()},
    {"an unknown opcode ends the scan", {0x07, 0x02, 0x3F, 0x07, 0x7F}, 2},
    {"a register cut short ends the scan", {0x07, 0x02, 0x07, 0xFF}, 2},
    {"a block longer than the rest ends the scan", {0x07, 0x02, 0x10, 0x7F, 0x09, 0x07, 0x7F}, 127},
    {"no instructions", {}, 0},
};

TEST(CfiRegisters, EveryOperandShape) {
  for (const Case& c : kCases) {
    const std::uint8_t* begin = c.bytes.data();
    objscope::elf::CfiDemand demand = scan_cfi_instructions(begin, begin + c.bytes.size(), CfiAddress{c.address_width});
    EXPECT_EQ(demand.highest, c.highest) << c.what;
    EXPECT_EQ(demand.depth, c.depth) << c.what;
  }
}

}  // namespace
