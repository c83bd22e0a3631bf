/*
 * Maps a machine and relocation type to the way the relocation is applied, and a machine number to
 * a text. The rules form a constant table whose order and widths are checked while compiling,
 * which is what lets relocation_rule search it by halving. Both the check and the search use the
 * comparison in before, so the two cannot disagree about the order. The machine names sit in a
 * table of their own that is scanned from start to end.
 */
#include "backends/elf/RelocationRules.h"

#include <elf.h>

#include <algorithm>
#include <iterator>

namespace objscope {
namespace elf {

namespace {

// Short form that lets the rows below name their operations as R::kWord and so on.
typedef RelocationRule R;

// Sorted by machine and type (checked below), looked up by halving.
constexpr RelocationRule kRules[] = {
    {EM_386, 0, R::kNone, 0},              // R_386_NONE
    {EM_386, 1, R::kWord, 4},              // R_386_32
    {EM_386, 2, R::kPcRelative, 4},        // R_386_PC32
    {EM_386, 32, R::kTlsOffset, 4},        // R_386_TLS_LDO_32
    {EM_MIPS, 0, R::kNone, 0},             // R_MIPS_NONE
    {EM_MIPS, 2, R::kWord, 4},             // R_MIPS_32
    {EM_MIPS, 18, R::kWord, 8},            // R_MIPS_64
    {EM_MIPS, 39, R::kTlsOffset, 4},       // R_MIPS_TLS_DTPREL32
    {EM_MIPS, 47, R::kTlsOffset, 8},       // R_MIPS_TLS_DTPREL64
    {EM_MIPS, 248, R::kPcRelative, 4},     // R_MIPS_PC32
    {EM_PPC, 0, R::kNone, 0},              // R_PPC_NONE
    {EM_PPC, 1, R::kWord, 4},              // R_PPC_ADDR32
    {EM_PPC, 26, R::kPcRelative, 4},       // R_PPC_REL32
    {EM_PPC, 78, R::kTlsOffset, 4},        // R_PPC_DTPREL32
    {EM_PPC64, 0, R::kNone, 0},            // R_PPC64_NONE
    {EM_PPC64, 1, R::kWord, 4},            // R_PPC64_ADDR32
    {EM_PPC64, 26, R::kPcRelative, 4},     // R_PPC64_REL32
    {EM_PPC64, 38, R::kWord, 8},           // R_PPC64_ADDR64
    {EM_PPC64, 44, R::kPcRelative, 8},     // R_PPC64_REL64
    {EM_PPC64, 78, R::kTlsOffset, 8},      // R_PPC64_DTPREL64
    {EM_S390, 0, R::kNone, 0},             // R_390_NONE
    {EM_S390, 4, R::kWord, 4},             // R_390_32
    {EM_S390, 5, R::kPcRelative, 4},       // R_390_PC32
    {EM_S390, 22, R::kWord, 8},            // R_390_64
    {EM_S390, 23, R::kPcRelative, 8},      // R_390_PC64
    {EM_S390, 52, R::kTlsOffset, 4},       // R_390_TLS_LDO32
    {EM_S390, 53, R::kTlsOffset, 8},       // R_390_TLS_LDO64
    {EM_ARM, 0, R::kNone, 0},              // R_ARM_NONE
    {EM_ARM, 2, R::kWord, 4},              // R_ARM_ABS32
    {EM_ARM, 3, R::kPcRelative, 4},        // R_ARM_REL32
    {EM_ARM, 106, R::kTlsOffset, 4},       // R_ARM_TLS_LDO32
    {EM_X86_64, 0, R::kNone, 0},           // R_X86_64_NONE
    {EM_X86_64, 1, R::kWord, 8},           // R_X86_64_64
    {EM_X86_64, 2, R::kPcRelative, 4},     // R_X86_64_PC32
    {EM_X86_64, 10, R::kWord, 4},          // R_X86_64_32
    {EM_X86_64, 11, R::kWord, 4},          // R_X86_64_32S
    {EM_X86_64, 17, R::kTlsOffset, 8},     // R_X86_64_DTPOFF64
    {EM_X86_64, 21, R::kTlsOffset, 4},     // R_X86_64_DTPOFF32
    {EM_X86_64, 24, R::kPcRelative, 8},    // R_X86_64_PC64
    {EM_AARCH64, 0, R::kNone, 0},          // R_AARCH64_NONE
    {EM_AARCH64, 257, R::kWord, 8},        // R_AARCH64_ABS64
    {EM_AARCH64, 258, R::kWord, 4},        // R_AARCH64_ABS32
    {EM_AARCH64, 260, R::kPcRelative, 8},  // R_AARCH64_PREL64
    {EM_AARCH64, 261, R::kPcRelative, 4},  // R_AARCH64_PREL32
    {EM_RISCV, 0, R::kNone, 0},            // R_RISCV_NONE
    {EM_RISCV, 1, R::kWord, 4},            // R_RISCV_32
    {EM_RISCV, 2, R::kWord, 8},            // R_RISCV_64
    {EM_RISCV, 8, R::kTlsOffset, 4},       // R_RISCV_TLS_DTPREL32
    {EM_RISCV, 9, R::kTlsOffset, 8},       // R_RISCV_TLS_DTPREL64
    {EM_RISCV, 33, R::kAdd, 1},            // R_RISCV_ADD8
    {EM_RISCV, 34, R::kAdd, 2},            // R_RISCV_ADD16
    {EM_RISCV, 35, R::kAdd, 4},            // R_RISCV_ADD32
    {EM_RISCV, 36, R::kAdd, 8},            // R_RISCV_ADD64
    {EM_RISCV, 37, R::kSubtract, 1},       // R_RISCV_SUB8
    {EM_RISCV, 38, R::kSubtract, 2},       // R_RISCV_SUB16
    {EM_RISCV, 39, R::kSubtract, 4},       // R_RISCV_SUB32
    {EM_RISCV, 40, R::kSubtract, 8},       // R_RISCV_SUB64
    {EM_RISCV, 52, R::kSubtract6, 1},      // R_RISCV_SUB6
    {EM_RISCV, 53, R::kSet6, 1},           // R_RISCV_SET6
    {EM_RISCV, 54, R::kWord, 1},           // R_RISCV_SET8
    {EM_RISCV, 55, R::kWord, 2},           // R_RISCV_SET16
    {EM_RISCV, 56, R::kWord, 4},           // R_RISCV_SET32
    {EM_RISCV, 57, R::kPcRelative, 4},     // R_RISCV_32_PCREL
};

// Orders by machine first and type second, and ignores operation and width. It has to be constexpr
// because the check below calls it at compile time.
constexpr bool before(const RelocationRule& a, const RelocationRule& b) {
  return a.machine != b.machine ? a.machine < b.machine : a.type < b.type;
}

constexpr bool sorted_and_sized() {
  for (std::size_t i = 0; i < std::size(kRules); ++i) {
    const RelocationRule& r = kRules[i];
    // Requiring each row to come strictly before the next also rejects two rows for the same
    // machine and type.
    if (i > 0 && !before(kRules[i - 1], r)) return false;
    // A width of 0 goes with kNone and with nothing else.
    if ((r.operation == R::kNone) != (r.bytes == 0)) return false;
    if (r.bytes != 0 && r.bytes != 1 && r.bytes != 2 && r.bytes != 4 && r.bytes != 8) return false;
    // The six-bit operations change part of a single byte.
    if ((r.operation == R::kSet6 || r.operation == R::kSubtract6) && r.bytes != 1) return false;
  }
  return true;
}
// A new row in the wrong place stops the build here; otherwise the search could miss rules that
// are in the table.
static_assert(sorted_and_sized(), "relocation rules are sorted by machine and type, with a width of 1, 2, 4 or 8");

struct MachineName {
  unsigned int machine;
  const char* name;
};

// Order does not matter in this table. A machine without a row is still described, by its number
// alone.
const MachineName kMachineNames[] = {
    {EM_386, "i386"},     {EM_MIPS, "MIPS"},   {EM_PPC, "PowerPC"}, {EM_PPC64, "PowerPC64"}, {EM_S390, "s390"},
    {EM_ARM, "ARM"},      {EM_X86_64, "x86-64"}, {EM_AARCH64, "AArch64"}, {EM_RISCV, "RISC-V"},
};

}  // namespace

const RelocationRule* relocation_rule(unsigned int machine, std::uint32_t type) {
  // Only the machine and type of the key take part in the comparison; the other two fields are
  // fillers.
  RelocationRule key{machine, type, R::kNone, 0};
  const RelocationRule* end = std::end(kRules);
  const RelocationRule* found = std::lower_bound(std::begin(kRules), end, key, before);
  // lower_bound gives the first row not before the key, which need not be a match. For x86-64 type
  // 3 it stops at type 10, and for RISC-V type 58 it reaches the end; both give null. Machine 164
  // stops at the first AArch64 row, where the machine differs.
  return found != end && found->machine == machine && found->type == type ? found : nullptr;
}

std::string machine_name(unsigned int machine) {
  std::string text = "machine " + std::to_string(machine);
  // A name is added for each row that matches, so a machine should be listed once.
  for (const MachineName& m : kMachineNames)
    if (m.machine == machine) text += std::string(" (") + m.name + ")";
  return text;
}

}  // namespace elf
}  // namespace objscope
