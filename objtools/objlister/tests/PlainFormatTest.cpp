/*
 * Compares append_printf with the C library's snprintf on the same format and arguments. One
 * helper formats through a TextBuffer, one through the library, and expect_same demands equal
 * strings, so the expected texts are not written out by hand and follow the platform's library.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "PlainFormat.h"

namespace objlister {
namespace {

// What append_printf appends for the format and arguments.
std::string plain(const char* format, ...) {
  // The buffer starts with seven characters so that the formatter has to append behind existing
  // text; the same seven are cut off the result.
  TextBuffer text;
  text.append("before:", 7);
  va_list args;
  va_start(args, format);
  append_printf(text, format, args);
  va_end(args);
  return std::string(text.data() + 7, text.size() - 7);
}

// What the C library writes for them.
template <typename... Args>
std::string reference(const char* format, Args... args) {
  // The first call only measures. The string gets one extra character for the terminating zero
  // that the second call writes, and the resize drops it again.
  int size = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, args...);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

template <typename... Args>
void expect_same(const char* format, Args... args) {
  EXPECT_EQ(plain(format, args...), reference(format, args...)) << "format: " << format;
}

// INT_MIN and LLONG_MIN are included because their magnitude does not fit the signed type, so
// plain negation would overflow. The width in %1d is a minimum and must not cut longer numbers.
TEST(PlainFormat, NumbersAsTheCLibraryWritesThem) {
  for (int value : {0, 1, -1, 42, -42, INT_MAX, INT_MIN}) {
    expect_same("%d|%i|%5d|%-5d|%05d|%1d", value, value, value, value, value, value);
    expect_same("%u %x %08x %02x %-8x|", unsigned(value), unsigned(value), unsigned(value), unsigned(value),
                unsigned(value));
  }
  for (long long value : {0LL, -1LL, LLONG_MIN, LLONG_MAX, 0x123456789abcLL})
    expect_same("%lld %llx %llu %ld %lx %lu", value, static_cast<unsigned long long>(value),
                static_cast<unsigned long long>(value), static_cast<long>(value), static_cast<unsigned long>(value),
                static_cast<unsigned long>(value));
  expect_same("0x%x, ending: 0x%x,\n", 0xdeadbeefu, 0u);
}

// A null text for %s is undefined in standard C, so that case relies on a library that prints
// something for it. The 5000-character argument and the 3000-character literal stretch make the
// buffer take long pieces from both sources.
TEST(PlainFormat, TextsCharactersAndPercent) {
  const char* null_text = nullptr;
  expect_same("name: %s\n", "std::vector<int>");
  expect_same("[%s][%10s][%-10s][%3s]", "", "abc", "abc", "abcdef");
  expect_same("%s and %8s", null_text, null_text);
  expect_same("%c%c%5c|%-3c|", 'a', 0xe9, 'b', 'c');
  expect_same("100%% of %d%%", 7);
  expect_same("no conversions at all\n");
  std::string long_text(5000, 'n');
  expect_same("%s: %s.\n", long_text.c_str(), "after");
  std::string long_format = std::string(3000, 'f') + " %d\n";
  expect_same(long_format.c_str(), 12);
}

// Conversions the formatter does not handle go to the C library whole, the
// arguments before them included.
TEST(PlainFormat, OtherConversionsGoToTheCLibrary) {
  expect_same("%d %f %s\n", 3, 2.5, "x");
  expect_same("%s %.3s", "a", "abcdef");
  expect_same("%+d %#x %X %lX", 5, 255u, 255u, 255ul);
  // The star takes its width from the argument list, so 4 is consumed before 9; losing count there
  // would shift every later argument.
  expect_same("%*d|%hd|%05s", 4, 9, static_cast<short>(3), "ab");
  expect_same("%zu %p", std::size_t(7), static_cast<void*>(nullptr));
  expect_same("%300d", 1);
}

}  // namespace
}  // namespace objlister
