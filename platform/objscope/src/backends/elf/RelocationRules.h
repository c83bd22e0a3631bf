// How the relocations that compilers put in debug sections and in
// .eh_frame are applied, per machine: the machines the reader knows, each
// with the relocation types found there.
#pragma once

#include <cstdint>
#include <string>

namespace objscope {
namespace elf {

struct RelocationRule {
  enum Operation {
    kNone,        // nothing to do
    kWord,        // S + A
    kPcRelative,  // S + A - P
    kTlsOffset,   // the symbol's offset in its thread-local block + A
    kAdd,         // the value in place + S + A
    kSubtract,    // the value in place - (S + A)
    kSet6,        // S + A in the low 6 bits of the byte
    kSubtract6,   // the value in the low 6 bits of the byte - (S + A)
  };
  unsigned int machine;
  std::uint32_t type;
  Operation operation;
  unsigned int bytes;  // the width of the place
};

// The rule for relocation `type` of `machine`, or null when the reader does
// not know it.
const RelocationRule* relocation_rule(unsigned int machine, std::uint32_t type);

// "machine 62 (x86-64)", "machine 40 (ARM)", or "machine 164" for one the
// reader has no name for.
std::string machine_name(unsigned int machine);

}  // namespace elf
}  // namespace objscope
