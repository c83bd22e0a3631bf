// One command line of a check script, with operand access that never reads
// past the end of the line.  Columns count from 0; a column past the end
// reads as the end of the line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace readerprobe {

template <class T>
struct Number {
  T value;
  std::size_t end;  // column just after the number
};

struct QuotedText {
  std::string_view text;  // without its quotes
  std::size_t end;        // column just after the closing quote
};

enum class QuoteStatus { ok, missing, unterminated };

class ScriptLine {
 public:
  static constexpr std::size_t npos = std::string::npos;

  explicit ScriptLine(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  std::size_t size() const { return text_.size(); }

  char at(std::size_t column) const { return column < text_.size() ? text_[column] : '\0'; }
  bool begins_with(std::string_view prefix) const;
  // The text from `column` to the end of the line.
  std::string_view rest(std::size_t column) const;
  // The text from `column` up to its first blank.
  std::string_view word(std::size_t column) const;
  // The column of the first `c` at or after `from`, or npos.
  std::size_t find(char c, std::size_t from) const;

  // Where an operand read after the code starts: just after the first
  // blank that follows column 2; npos when there is none.
  std::size_t operand_column() const;

  // A decimal number as the C library converts it (leading white space, a
  // sign, digits; saturating at the 64-bit limits).  None when no digit.
  std::optional<Number<long long>> decimal(std::size_t column) const;
  // An unsigned decimal number as the C library converts it (leading white
  // space, a sign, digits; saturating at the 64-bit limit).
  std::optional<Number<unsigned long long>> unsigned_decimal(std::size_t column) const;
  // A base-16 number as the C library converts it (optional "0x").
  std::optional<Number<unsigned long long>> hexadecimal(std::size_t column) const;

  // The sub-code of a numbered command family: the decimal number at
  // column 2, 0 when there is none.
  int code() const;

  // The text from column `start` up to the first double quote found at or
  // after `close_from`.  missing: the line ends before `start`.
  QuoteStatus text_to_quote(std::size_t start, std::size_t close_from, QuotedText& out) const;
  // The text between the first double quote at or after `from` and the
  // next one.
  QuoteStatus quoted(std::size_t from, QuotedText& out) const;

 private:
  std::string text_;
};

// The int that the C library's atoi gives for a converted number: the low
// 32 bits of the saturated long.
int as_c_int(long long value);

}  // namespace readerprobe
