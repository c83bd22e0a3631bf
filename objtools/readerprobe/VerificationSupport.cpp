/*
 * Does the steps the verification codes have in common: comparing symbol names, finding where
 * operands start in a script line, turning their text into 64-bit numbers and reporting failed
 * checks. The find functions only return columns, while address_number and hex_after_x convert,
 * using the line's own number readers. A missing location or number comes back as an empty
 * optional; hex_after_x also reports it, address_number leaves that to its caller.
 */
#include "VerificationSupport.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace readerprobe {

bool has_name(kvx::Ckvx_file_info& info, kvx_sym symbol, std::string_view expected) {
  return has_name(info, symbol, info.get_sym_name(symbol), expected);
}

bool has_name(kvx::Ckvx_file_info& info, kvx_sym symbol, const char* name, std::string_view expected) {
  return same_text(name, expected) || same_text(info.get_sym_second_name(symbol), expected);
}

std::string thumb_name(std::string_view name) {
  // Both "_f" and "f" become "$f", and an empty name becomes "$".
  if (!name.empty() && name[0] == '_') return "$" + std::string(name.substr(1));
  return "$" + std::string(name);
}

std::optional<std::uint64_t> location_address(kvx::Ckvx_file_info& info, kvx_sym symbol) {
  kvx::Ckvx_location* location = info.get_location(symbol, 0);
  kvx::Ckvx_location::address_inf* address = location ? location->get_address_inf() : nullptr;
  if (!address) return std::nullopt;
  return address->get_address();
}

std::size_t skip_blanks(const ScriptLine& line, std::size_t column) {
  while (column < line.size() && line.at(column) == ' ') ++column;
  return column;
}

std::size_t find_digit(const ScriptLine& line, std::size_t column) {
  for (; column < line.size(); ++column)
    if (std::isdigit(static_cast<unsigned char>(line.at(column)))) return column;
  return ScriptLine::npos;
}

std::size_t find_number(const ScriptLine& line, std::size_t column) {
  const std::size_t digit = find_digit(line, column);
  // A digit at the starting column is returned without a look at the character before it, so a
  // sign outside the searched range is not taken. From column 0, "a -12" gives 2, the column of
  // the sign.
  if (digit == ScriptLine::npos || digit == column) return digit;
  const char before = line.at(digit - 1);
  return before == '-' || before == '+' ? digit - 1 : digit;
}

std::optional<Number<unsigned long long>> address_number(const ScriptLine& line, std::size_t column) {
  column = skip_blanks(line, column);
  if (line.at(column) == '0' && (line.at(column + 1) == 'x' || line.at(column + 1) == 'X'))
    return line.hexadecimal(column);
  auto number = line.decimal(column);
  if (!number) return std::nullopt;
  const long long value = number->value;
  // An address such as 18446744073709551615 does not fit a signed long long, so larger values are
  // read again from the text as unsigned.
  if (value > INT_MAX) {
    // Taken whole, up to the largest 64-bit address.
    const char* start = line.text().c_str() + column;
    return Number<unsigned long long>{std::strtoull(start, nullptr, 10), number->end};
  }
  // Going through a signed type spreads the sign: -1 becomes 0xffffffffffffffff, while 4294967295
  // took the branch above and stays that number.
  const long long widened = value >= INT_MIN ? value : static_cast<long long>(as_c_int(value));
  return Number<unsigned long long>{static_cast<unsigned long long>(widened), number->end};
}

std::optional<Number<unsigned long long>> hex_after_x(CommandContext& context, std::size_t from) {
  const std::size_t x = context.line.find('x', from);
  auto number = x == ScriptLine::npos ? std::nullopt : context.line.hexadecimal(x + 1);
  if (!number) context.missing("address");
  return number;
}

bool index_in_range(CommandContext& context, long long index, int count) {
  // Tested in the wide type, before the value is cut to an int for the message, so a large index
  // cannot wrap into the range. A count of 0 rejects every index.
  if (index >= 0 && index < count) return true;
  context.failf("Error: illegal index of %d.\n", as_c_int(index));
  return false;
}

void report_name_mismatch(CommandContext& context, const char* actual, std::string_view expected) {
  context.failf("Error: found symbol name of \"%s\", but was expecting \"%s\"\n", text_or_empty(actual),
                std::string(expected).c_str());
}

void report_address_mismatch(CommandContext& context, unsigned long long expected, unsigned long long actual) {
  context.failf("Error: expected symbol address of 0x%0llx, but found 0x%0llx\n", expected, actual);
}

}  // namespace readerprobe
