// What a command handler works with: the shared state, the script it is in,
// its line, and the checks every command makes on its operands and on the
// objects it needs.  A helper that finds something missing has already
// reported it as a failed check and returns none; the command then ends.
#pragma once

#include <optional>
#include <string>

#include "DriverState.h"
#include "ScriptFrame.h"
#include "ScriptLine.h"

namespace readerprobe {

class Interpreter;

class CommandContext {
 public:
  CommandContext(Interpreter& interpreter, ScriptFrame& script, const ScriptLine& line);

  Interpreter& interpreter;
  DriverState& state;
  ScriptFrame& script;
  const ScriptLine& line;

  // The abort action for this line.
  void abort();
  // A failed check: the text as one line, then the abort action.
  void fail(const char* text);
  // A failed check with a printf text (which carries its own newline).
  void failf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The objects commands need, or none after a failed check.
  kvx::Ckvx_file_info* file_info();
  kvx::Ckvx_type_package* type_package();
  kvx::Ckvx_section_info* section();

  // A decimal operand at `column`; `what` names it in the failure text.
  std::optional<Number<long long>> number(std::size_t column, const char* what = "number");
  // The same, as the int that atoi gives.
  std::optional<int> int_operand(std::size_t column, const char* what = "number");
  // A decimal operand after the code (after the first blank that follows
  // column 2).
  std::optional<int> int_after_code(const char* what = "number");
  // The text at `column` up to its first blank; must not be empty.
  std::optional<std::string> word(std::size_t column, const char* what);
  // A quoted operand whose opening quote stands at `quote_column`; the
  // closing quote is searched from `close_from`.
  std::optional<QuotedText> quoted_at(std::size_t quote_column, std::size_t close_from);
  // The first quoted text at or after `from`.
  std::optional<QuotedText> quoted(std::size_t from);

  // The next line of a data block that follows the command: read, stripped
  // and counted, not echoed, up to a line starting with "." (consumed) or
  // the end of the script.  False at the end of the block.
  bool next_block_line(std::string& text);

  // A failed check for an operand that the line lacks.
  void missing(const char* what);

 private:
  std::optional<QuotedText> quote_result(QuoteStatus status, const QuotedText& text);
};

}  // namespace readerprobe
