/*
 * Pins down how a script line is taken apart by column: single characters and words, the code at
 * column 2, decimal and hexadecimal numbers, and quoted texts. Number and quote reads hand back
 * the column where they ended, and the next read starts from there. Reads past the end of a line
 * must give an empty or missing result.
 */
#include "ScriptLine.h"

#include <gtest/gtest.h>

#include <climits>

namespace readerprobe {
namespace {

// The text has 12 characters, so column 12 is the first one past the end.
TEST(ScriptLine, ColumnsPastTheEndReadAsTheEnd) {
  ScriptLine line("S main extra");
  EXPECT_EQ(line.at(0), 'S');
  EXPECT_EQ(line.at(12), '\0');
  EXPECT_EQ(line.at(5000), '\0');
  EXPECT_EQ(line.word(2), "main");
  EXPECT_EQ(line.word(12), "");
  EXPECT_EQ(line.rest(7), "extra");
  EXPECT_EQ(line.rest(100), "");
  EXPECT_EQ(line.find('x', 100), ScriptLine::npos);
}

// The column depends on the length of the code: in "A 13 1 2 3" the code fills columns 2 and 3,
// and the operand follows the blank at 5. A code with nothing behind it gives npos.
TEST(ScriptLine, OperandAfterTheCode) {
  EXPECT_EQ(ScriptLine("A 2 5").operand_column(), 4u);
  EXPECT_EQ(ScriptLine("A 13 1 2 3").operand_column(), 5u);
  EXPECT_EQ(ScriptLine("V 113 7").operand_column(), 6u);
  EXPECT_EQ(ScriptLine("A 2").operand_column(), ScriptLine::npos);
  EXPECT_EQ(ScriptLine("A").operand_column(), ScriptLine::npos);
}

TEST(ScriptLine, DecimalNumbersAsTheCLibraryReadsThem) {
  // Starts on the blank at column 3, skips to 42 at columns 5 and 6, and ends at 7, on the "x".
  auto n = ScriptLine("A 2  42x").decimal(3);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->value, 42);
  EXPECT_EQ(n->end, 7u);
  EXPECT_EQ(ScriptLine("U -2").decimal(2)->value, -2);
  EXPECT_FALSE(ScriptLine("Z abc").decimal(2));
  EXPECT_FALSE(ScriptLine("Z").decimal(2));
  EXPECT_FALSE(ScriptLine("Z -").decimal(2));
  // Sequential operands continue where the last one ended.
  ScriptLine line("A 13 2 7 -4");
  auto i = line.decimal(5);
  auto page = line.decimal(i->end);
  auto offset = line.decimal(page->end);
  EXPECT_EQ(i->value, 2);
  EXPECT_EQ(page->value, 7);
  EXPECT_EQ(offset->value, -4);
  EXPECT_FALSE(line.decimal(offset->end));
}

TEST(ScriptLine, IntValuesMatchAtoi) {
  EXPECT_EQ(as_c_int(5), 5);
  EXPECT_EQ(as_c_int(-5), -5);
  // 4294967297 is 2^32 + 1; only the low 32 bits are kept, which leaves 1.
  EXPECT_EQ(as_c_int(4294967297LL), 1);
  EXPECT_EQ(as_c_int(LLONG_MAX), -1);  // a saturated conversion
  // Too large for long long, so it saturates at LLONG_MAX, whose low 32 bits are all ones: -1.
  EXPECT_EQ(ScriptLine("A 99999999999999999999999").code(), -1);
}

TEST(ScriptLine, SubCodeAtColumnTwo) {
  EXPECT_EQ(ScriptLine("A 12 x").code(), 12);
  EXPECT_EQ(ScriptLine("A").code(), 0);
  EXPECT_EQ(ScriptLine("Ax").code(), 0);
  EXPECT_EQ(ScriptLine("V 439 1").code(), 439);
}

TEST(ScriptLine, HexadecimalNumbers) {
  EXPECT_EQ(ScriptLine("H 0x1F").hexadecimal(2)->value, 0x1Fu);
  // Column 4 lies behind the "0x", so the prefix is optional.
  EXPECT_EQ(ScriptLine("H 0x1F").hexadecimal(4)->value, 0x1Fu);
  EXPECT_EQ(ScriptLine("ff g").hexadecimal(0)->end, 2u);
  EXPECT_FALSE(ScriptLine("H g").hexadecimal(2));
  EXPECT_FALSE(ScriptLine("H").hexadecimal(4));
}

TEST(ScriptLine, QuotedOperands) {
  struct Case {
    const char* text;
    // The column behind the opening quote, where the text begins.
    std::size_t start;
    // The first column at which a closing quote counts. With 6 in place of 5, the quote at column
    // 5 belongs to the text.
    std::size_t close_from;
    QuoteStatus status;
    // Null where no text is expected; only the status is compared then.
    const char* quoted;
  } cases[] = {
      {"A 7 \"run\"", 5, 5, QuoteStatus::ok, "run"},
      {"A 7 \"\"", 5, 5, QuoteStatus::ok, ""},
      {"T 6 \"\"", 5, 6, QuoteStatus::unterminated, nullptr},  // a name has a character
      {"T 6 \"\"x\"", 5, 6, QuoteStatus::ok, "\"x"},
      {"A 7 \"run", 5, 5, QuoteStatus::unterminated, nullptr},
      {"A 7 \"", 5, 5, QuoteStatus::unterminated, nullptr},
      {"A 7", 5, 5, QuoteStatus::missing, nullptr},
  };
  for (const Case& c : cases) {
    const ScriptLine line(c.text);
    QuotedText out{};
    EXPECT_EQ(line.text_to_quote(c.start, c.close_from, out), c.status) << c.text;
    if (c.quoted) {
      EXPECT_EQ(out.text, c.quoted) << c.text;
    }
  }
}

TEST(ScriptLine, FirstAndSecondQuotedTexts) {
  ScriptLine line("OL \"a.o\" \"lib.a\"");
  QuotedText member{}, library{};
  // Has to succeed before member.end can serve as the start of the next search.
  ASSERT_EQ(line.quoted(0, member), QuoteStatus::ok);
  ASSERT_EQ(line.quoted(member.end, library), QuoteStatus::ok);
  EXPECT_EQ(member.text, "a.o");
  EXPECT_EQ(library.text, "lib.a");
  QuotedText none{};
  EXPECT_EQ(line.quoted(library.end, none), QuoteStatus::missing);
  // This line equals the first one up to member.end, so that column can be used again.
  EXPECT_EQ(ScriptLine("OL \"a.o\" \"lib.a").quoted(member.end, none), QuoteStatus::unterminated);
  EXPECT_EQ(ScriptLine("OL a.o").quoted(0, none), QuoteStatus::missing);
}

}  // namespace
}  // namespace readerprobe
