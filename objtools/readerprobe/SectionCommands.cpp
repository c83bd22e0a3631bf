// U and H: selecting a section or segment, comparing section bytes.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CommandContext.h"
#include "Commands.h"

namespace readerprobe {

void section_command(CommandContext& context) {
  auto number = context.number(2);
  if (!number) return;
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  // Sections count from 1; a negative number is the segment form, -1
  // naming segment 0.
  const long long n = number->value;
  kvx::Ckvx_section_info* selected = nullptr;
  if (n < 0) {
    if (n >= INT32_MIN) selected = info->get_segment(static_cast<int>(-n - 1));
    if (!selected) context.failf("Error: there is no segment %llu.\n", -static_cast<unsigned long long>(n));
  } else {
    if (n >= 1 && n <= INT32_MAX) selected = info->get_section(static_cast<int>(n - 1));
    if (!selected) context.failf("Error: there is no section %lld.\n", n);
  }
  if (selected) context.state.current_section = context.state.file_info.bind(selected);
}

namespace {

// Compares the values of H data lines with a section's bytes, one byte per
// value, from a start offset on.
class ByteComparison {
 public:
  ByteComparison(CommandContext& context, const unsigned char* data, std::uint64_t length,
                 std::uint64_t offset)
      : context_(context), data_(data), length_(length), offset_(offset) {}

  // Scans one data line: blanks separate bare hexadecimal values; the end
  // of the line, "#" or "/" ends it.
  void compare_line(const std::string& text) {
    for (std::size_t at = 0; at < text.size() && !past_end_;) {
      const char c = text[at];
      if (c == ' ') {
        ++at;
        continue;
      }
      if (c == '#' || c == '/') return;
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        context_.failf("Error: '%c' is not a hexadecimal digit\n", c);
        return;
      }
      const unsigned expected =
          static_cast<unsigned>(std::strtoull(text.c_str() + at, nullptr, 16) & 0xFF);
      compare_byte(expected);
      while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at]))) ++at;
    }
  }

 private:
  void compare_byte(unsigned expected) {
    if (offset_ >= length_) {
      // Every later value lies past the end as well: report it once.
      past_end_ = true;
      context_.failf("Error: offset 0x%x is past the end of the section\n", static_cast<unsigned>(offset_));
      return;
    }
    const unsigned actual = data_[offset_];
    if (actual == expected)
      std::printf("Correctly matched the value 0x%02x\n", actual);
    else
      context_.failf("Error: value 0x%02x does not match expected value of 0x%02x at offset 0x%x\n", actual,
                     expected, static_cast<unsigned>(offset_));
    ++offset_;
  }

  CommandContext& context_;
  const unsigned char* data_;
  std::uint64_t length_;
  std::uint64_t offset_;
  bool past_end_ = false;
};

// Consumes the data lines of a block that cannot be compared.
void skip_block(CommandContext& context) {
  std::string text;
  while (context.next_block_line(text)) {
  }
}

}  // namespace

void section_bytes_command(CommandContext& context) {
  const ScriptLine& line = context.line;
  const std::size_t x = line.find('x', 3);
  auto offset = x == ScriptLine::npos ? std::nullopt : line.hexadecimal(x + 1);
  if (!offset) {
    context.missing("hexadecimal offset");
    return skip_block(context);
  }
  kvx::Ckvx_section_info* section = context.section();
  if (!section) return skip_block(context);
  const unsigned char* data = section->get_data();
  if (!data) {
    context.fail("Error: the current section has no bytes.");
    return skip_block(context);
  }
  ByteComparison comparison(context, data, section->get_length(), offset->value);
  std::string text;
  while (context.next_block_line(text)) comparison.compare_line(text);
}

}  // namespace readerprobe
