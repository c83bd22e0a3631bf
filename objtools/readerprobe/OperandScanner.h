// Reads the operands of a command line one after the other, from a column
// on.  A missing number or quoted text is reported as a failed check (the
// scanner then gives none and the command ends); a missing word reads as
// the empty text.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "CommandContext.h"

namespace readerprobe {

class OperandScanner {
 public:
  OperandScanner(CommandContext& context, std::size_t column) : context_(context), column_(column) {}

  // Operands read after the code start after the first blank that follows
  // column 2.
  static OperandScanner after_code(CommandContext& context) {
    return OperandScanner(context, context.line.operand_column());
  }

  std::size_t column() const { return column_; }
  bool at_end() const { return column_ >= context_.line.size(); }

  // A decimal number (leading blanks skipped), as the int atoi gives.
  std::optional<int> number(const char* what) {
    auto value = context_.number(column_, what);
    if (!value) return std::nullopt;
    column_ = value->end;
    return as_c_int(value->value);
  }

  // The word that starts after the next blank, up to the blank after it.
  std::string_view word_after_blank() {
    std::size_t blank = context_.line.find(' ', column_);
    column_ = blank == ScriptLine::npos ? context_.line.size() : blank + 1;
    return take_word();
  }

  // The word that starts after any blanks, up to the next blank.
  std::string_view word_after_blanks() {
    while (context_.line.at(column_) == ' ') ++column_;
    return take_word();
  }

  // The first quoted text from here on; `min_length` 1 searches the closing
  // quote from the text's second character.
  std::optional<QuotedText> quoted(std::size_t min_length = 0) {
    std::size_t open = context_.line.find('"', column_);
    if (open == ScriptLine::npos) {
      context_.missing("quoted text");
      return std::nullopt;
    }
    auto text = context_.quoted_at(open, open + 1 + min_length);
    if (text) column_ = text->end;
    return text;
  }

 private:
  std::string_view take_word() {
    std::string_view word = context_.line.word(column_);
    column_ += word.size();
    return word;
  }

  CommandContext& context_;
  std::size_t column_;
};

}  // namespace readerprobe
