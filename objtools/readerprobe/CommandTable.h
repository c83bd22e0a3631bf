// The dispatch tables of the check-script language: one table of command
// families by first letter, and for each family with numbered sub-commands
// one table of its codes.
#pragma once

#include <cstddef>

namespace readerprobe {

class CommandContext;
using CommandHandler = void (*)(CommandContext&);

struct CodedCommand {
  int code;
  CommandHandler run;
};

// The codes of one numbered family, sorted by code.
struct CommandTable {
  char family;
  const CodedCommand* commands;
  std::size_t count;

  const CodedCommand* begin() const { return commands; }
  const CodedCommand* end() const { return commands + count; }
  // The command of that code, or null.
  const CodedCommand* find(int code) const;
};

// A family: either one handler for every line of its letter, or a table of
// sub-codes read at column 2.
struct CommandFamily {
  char letter;
  CommandHandler run;
  const CommandTable* codes;
};

// The families by letter, sorted by letter.
struct FamilyTable {
  const CommandFamily* families;
  std::size_t count;

  const CommandFamily* begin() const { return families; }
  const CommandFamily* end() const { return families + count; }
  const CommandFamily* find(char letter) const;
};

template <std::size_t N>
constexpr CommandTable make_table(char family, const CodedCommand (&commands)[N]) {
  return CommandTable{family, commands, N};
}

// The tables (CommandFamilies.cpp and the files of the V and W families).
extern const FamilyTable kFamilies;
extern const CommandTable kOverlayAndListCommands;  // A
extern const CommandTable kFunctionCommands;        // F
extern const CommandTable kTypeCommands;            // T
extern const CommandTable kVerificationCommands;    // V
extern const CommandTable kBuildAttributeCommands;  // W

}  // namespace readerprobe
