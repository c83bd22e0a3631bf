// What the V codes share: name comparisons with the reader's (possibly
// absent) texts, the operand forms several codes read the same way, and
// the address of a symbol's first location.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "CommandContext.h"
#include "NameCompare.h"

namespace readerprobe {

// The reader's text equals the expected one, an absent text being "".
inline bool same_text(const char* actual, std::string_view expected) {
  return std::string_view(text_or_empty(actual)) == expected;
}

// The symbol's name or its second name equals the expected name.
bool has_name(kvx::Ckvx_file_info& info, kvx_sym symbol, std::string_view expected);
// The same when the symbol's name has already been asked for: only the
// second name is asked for, and only when the name differs.
bool has_name(kvx::Ckvx_file_info& info, kvx_sym symbol, const char* name, std::string_view expected);

// The name a thumb-mode symbol has: a leading underscore becomes a dollar
// sign; a name without one gets a dollar sign put in front.
std::string thumb_name(std::string_view name);

// The address of the symbol's location 0, when it has one.
std::optional<std::uint64_t> location_address(kvx::Ckvx_file_info& info, kvx_sym symbol);

// The first column at or after `column` that is not a blank.
std::size_t skip_blanks(const ScriptLine& line, std::size_t column);

// The first column at or after `column` holding a decimal digit, or npos.
std::size_t find_digit(const ScriptLine& line, std::size_t column);

// The first column at or after `column` where a number starts: a decimal
// digit, or a sign just before one; npos when there is none.
std::size_t find_number(const ScriptLine& line, std::size_t column);

// An address or length operand at `column` (blanks skipped): hexadecimal
// after "0x", else decimal.  A decimal within the range of a 32-bit int is
// widened with its sign, so -1 means all ones; a larger one is taken whole.
std::optional<Number<unsigned long long>> address_number(const ScriptLine& line, std::size_t column);

// The hexadecimal number after the first "x" at or after `from`; reported
// as a missing address operand when there is none.
std::optional<Number<unsigned long long>> hex_after_x(CommandContext& context, std::size_t from);

// An index must lie in 0 to count - 1; otherwise "illegal index" is
// reported as a failed check.
bool index_in_range(CommandContext& context, long long index, int count);

// The failed checks of a symbol name (actual, expected) and of a symbol
// address (expected, actual).
void report_name_mismatch(CommandContext& context, const char* actual, std::string_view expected);
void report_address_mismatch(CommandContext& context, unsigned long long expected, unsigned long long actual);

}  // namespace readerprobe
