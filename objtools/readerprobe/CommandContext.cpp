/*
 * Gives command handlers their operands and objects, and turns whatever is absent into a failed
 * check. Each failure prints its text and then reaches abort, which reports the script's path and
 * line number to the interpreter. The operand helpers build on one another: int_after_code finds
 * the column, int_operand narrows the value, and number reads it and reports a missing one.
 * Handlers must test each result and return when it is empty, since the failure has already been
 * reported.
 */
#include "CommandContext.h"

#include <cstdarg>
#include <cstdio>

#include "Interpreter.h"

namespace readerprobe {

// Everything is held by reference, so the interpreter, frame and line must outlive the context.
CommandContext::CommandContext(Interpreter& interp, ScriptFrame& frame, const ScriptLine& text)
    : interpreter(interp), state(interp.state()), script(frame), line(text) {}

void CommandContext::abort() {
  interpreter.report_abort(script.path, script.line_number());
}

void CommandContext::fail(const char* text) {
  std::puts(text);
  abort();
}

void CommandContext::failf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  abort();
}

kvx::Ckvx_file_info* CommandContext::file_info() {
  kvx::Ckvx_file_info* info = state.file_info.get();
  if (!info) fail("Error: no object file is open.");
  return info;
}

kvx::Ckvx_type_package* CommandContext::type_package() {
  kvx::Ckvx_type_package* types = state.type_package.get();
  if (!types) fail("Error: no type information is available.");
  return types;
}

kvx::Ckvx_section_info* CommandContext::section() {
  kvx::Ckvx_section_info* current = state.current_section.get();
  if (!current) fail("Error: no section is selected.");
  return current;
}

void CommandContext::missing(const char* what) {
  failf("Error: missing %s operand.\n", what);
}

std::optional<Number<long long>> CommandContext::number(std::size_t column, const char* what) {
  auto value = line.decimal(column);
  if (!value) missing(what);
  return value;
}

std::optional<int> CommandContext::int_operand(std::size_t column, const char* what) {
  auto value = number(column, what);
  if (!value) return std::nullopt;
  // The value is read as long long and narrowed only here.
  return as_c_int(value->value);
}

std::optional<int> CommandContext::int_after_code(const char* what) {
  return int_operand(line.operand_column(), what);
}

std::optional<std::string> CommandContext::word(std::size_t column, const char* what) {
  std::string_view text = line.word(column);
  if (text.empty()) {
    missing(what);
    return std::nullopt;
  }
  return std::string(text);
}

std::optional<QuotedText> CommandContext::quote_result(QuoteStatus status, const QuotedText& text) {
  switch (status) {
    case QuoteStatus::ok:
      return text;
    case QuoteStatus::missing:
      missing("quoted text");
      break;
    case QuoteStatus::unterminated:
      fail("Error: string did not end");
      break;
  }
  return std::nullopt;
}

std::optional<QuotedText> CommandContext::quoted_at(std::size_t quote_column, std::size_t close_from) {
  QuotedText text{};
  // The opening quote must stand exactly at this column; any other character counts as missing
  // text, not as unterminated text.
  QuoteStatus status = line.at(quote_column) == '"'
                           ? line.text_to_quote(quote_column + 1, close_from, text)
                           : QuoteStatus::missing;
  return quote_result(status, text);
}

std::optional<QuotedText> CommandContext::quoted(std::size_t from) {
  QuotedText text{};
  return quote_result(line.quoted(from, text), text);
}

bool CommandContext::next_block_line(std::string& text) {
  // The line is read before it is tested, which is why the closing "." line is consumed. The empty
  // test guards text[0], and an empty line stays part of the block.
  return interpreter.read_line(script, text) && (text.empty() || text[0] != '.');
}

}  // namespace readerprobe
