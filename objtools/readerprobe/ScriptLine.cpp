/*
 * Gives bounded access to the text and numbers in one script line. The character and number
 * readers check the column against the line's length first, so npos from a failed search can be
 * passed straight on and yields nothing. Numbers come back with the column just after them, which
 * is where a caller resumes for the next operand. Quoted text is a view into the line's own string
 * and lasts only as long as that line.
 */
#include "ScriptLine.h"

#include <cstdint>
#include <cstdlib>

namespace readerprobe {

bool ScriptLine::begins_with(std::string_view prefix) const {
  return std::string_view(text_).substr(0, prefix.size()) == prefix;
}

std::string_view ScriptLine::rest(std::size_t column) const {
  if (column >= text_.size()) return {};
  return std::string_view(text_).substr(column);
}

// When no blank follows, find gives npos and substr then takes everything up to the end of the
// line.
std::string_view ScriptLine::word(std::size_t column) const {
  std::string_view text = rest(column);
  return text.substr(0, text.find(' '));
}

std::size_t ScriptLine::find(char c, std::size_t from) const {
  return from >= text_.size() ? npos : text_.find(c, from);
}

// In "V 107 1f" the blank is at column 5, so the operand starts at 6.
std::size_t ScriptLine::operand_column() const {
  std::size_t blank = find(' ', 3);
  return blank == npos ? npos : blank + 1;
}

// The line is a std::string, so the conversions below stop at its string
// end at the latest.
std::optional<Number<long long>> ScriptLine::decimal(std::size_t column) const {
  if (column >= text_.size()) return std::nullopt;
  const char* start = text_.c_str() + column;
  char* end = nullptr;
  long long value = std::strtoll(start, &end, 10);
  if (end == start) return std::nullopt;
  return Number<long long>{value, column + static_cast<std::size_t>(end - start)};
}

namespace {

// strtoull accepts a minus sign and negates in 64 bits, so "-1" gives the largest unsigned value.
std::optional<Number<unsigned long long>> unsigned_number(const std::string& text, std::size_t column, int base) {
  if (column >= text.size()) return std::nullopt;
  const char* start = text.c_str() + column;
  char* end = nullptr;
  unsigned long long value = std::strtoull(start, &end, base);
  if (end == start) return std::nullopt;
  return Number<unsigned long long>{value, column + static_cast<std::size_t>(end - start)};
}

}  // namespace

std::optional<Number<unsigned long long>> ScriptLine::unsigned_decimal(std::size_t column) const {
  return unsigned_number(text_, column, 10);
}

std::optional<Number<unsigned long long>> ScriptLine::hexadecimal(std::size_t column) const {
  return unsigned_number(text_, column, 16);
}

int ScriptLine::code() const {
  auto number = decimal(2);
  return number ? as_c_int(number->value) : 0;
}

QuoteStatus ScriptLine::text_to_quote(std::size_t start, std::size_t close_from, QuotedText& out) const {
  // A start equal to the line's length passes this test and ends as unterminated.
  if (start > text_.size()) return QuoteStatus::missing;
  std::size_t close = find('"', close_from < start ? start : close_from);
  if (close == npos) return QuoteStatus::unterminated;
  out.text = std::string_view(text_).substr(start, close - start);
  out.end = close + 1;
  return QuoteStatus::ok;
}

QuoteStatus ScriptLine::quoted(std::size_t from, QuotedText& out) const {
  std::size_t open = find('"', from);
  if (open == npos) return QuoteStatus::missing;
  return text_to_quote(open + 1, open + 1, out);
}

int as_c_int(long long value) {
  // Going through unsigned types keeps the low 32 bits: 4294967297 becomes 1.
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long long>(value)));
}

}  // namespace readerprobe
