// Expressions of one frame-base or local operation read from their bytes:
// each shape the reader takes, and the expressions it leaves to libdw.
#include <gtest/gtest.h>

#include <dwarf.h>

#include <cstdint>
#include <vector>

#include "backends/elf/RawLocationList.h"

namespace {

using objscope::elf::read_simple_operation;

// Feeds byte strings to read_simple_operation and compares its verdict, then the operation and
// operand it filled in. Rows that must be refused leave atom and number at their defaults, since
// the loop checks those only when a row was both expected to be read and was.
struct Case {
  const char* what;
  std::vector<std::uint8_t> bytes;
  bool read;
  unsigned int atom = 0;
  std::int64_t number = 0;
};

// Operands are signed LEB128: 0x68 is 104 with the sign bit 0x40 set, so 104 - 128 = -24. In 0xb8
// 0x7f the low seven bits give 56 + 127 * 128 = 16312, less 16384 is -72.
const Case kCases[] = {
    {"call_frame_cfa", {DW_OP_call_frame_cfa}, true, DW_OP_call_frame_cfa, 0},
    {"reg6", {DW_OP_reg6}, true, DW_OP_reg6, 0},
    {"fbreg -24", {DW_OP_fbreg, 0x68}, true, DW_OP_fbreg, -24},
    {"fbreg -72 in two bytes", {DW_OP_fbreg, 0xb8, 0x7f}, true, DW_OP_fbreg, -72},
    {"fbreg 0", {DW_OP_fbreg, 0x00}, true, DW_OP_fbreg, 0},
    {"breg7 +8", {DW_OP_breg7, 0x08}, true, DW_OP_breg7, 8},
    {"fbreg of nine bytes", {DW_OP_fbreg, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40}, true, DW_OP_fbreg,
     -(std::int64_t{1} << 62)},  // 0x40 in the ninth byte is bit 62 and the sign
    {"fbreg of ten bytes", {DW_OP_fbreg, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false},
    {"fbreg cut short", {DW_OP_fbreg, 0x80}, false},
    {"fbreg without operand", {DW_OP_fbreg}, false},
    {"fbreg then another operation", {DW_OP_fbreg, 0x68, DW_OP_deref}, false},
    {"reg6 then a piece", {DW_OP_reg6, DW_OP_piece, 0x08}, false},
    {"addr", {DW_OP_addr, 1, 2, 3, 4, 5, 6, 7, 8}, false},
    {"regx", {DW_OP_regx, 0x21}, false},
    {"empty", {}, false},
};

TEST(SimpleOperation, ReadsOneOperationAloneElseLeavesItToLibdw) {
  for (const Case& c : kCases) {
    Dwarf_Op op{};
    bool read = read_simple_operation(c.bytes.data(), c.bytes.size(), op);
    EXPECT_EQ(read, c.read) << c.what;
    if (!read || !c.read) continue;
    EXPECT_EQ(op.atom, c.atom) << c.what;
    // libdw keeps the operand unsigned, so it is cast back before comparing with a negative
    // number.
    EXPECT_EQ(static_cast<std::int64_t>(op.number), c.number) << c.what;
    EXPECT_EQ(op.number2, 0u) << c.what;
  }
}

}  // namespace
