/*
 * Checks the order that lookups in the command tables rely on, then the lookups themselves, at the
 * edges of the tables and in their gaps.
 */
#include "CommandTable.h"

#include <gtest/gtest.h>

#include <string>

namespace readerprobe {
namespace {

// Lookups search the tables by halves: each must be strictly sorted.
TEST(CommandTable, EveryTableIsSortedAndUnique) {
  char last_letter = 0;
  for (const CommandFamily& family : kFamilies) {
    EXPECT_LT(last_letter, family.letter);
    last_letter = family.letter;
    // Exactly one of the two is set: a family has either a handler of its own or a table of codes.
    EXPECT_NE(family.run == nullptr, family.codes == nullptr) << family.letter;
    if (!family.codes) continue;
    EXPECT_EQ(family.codes->family, family.letter);
    // Starting from 0 also demands that each code is positive.
    int last_code = 0;
    for (const CodedCommand& command : *family.codes) {
      EXPECT_LT(last_code, command.code) << family.letter;
      EXPECT_NE(command.run, nullptr);
      last_code = command.code;
    }
  }
}

TEST(CommandTable, FindsFamiliesAndCodes) {
  std::string letters;
  for (const CommandFamily& family : kFamilies) letters += family.letter;
  EXPECT_EQ(letters, "ABCDFHIMOPRSTUVWZ");
  // Tries gaps between letters as well as both sides of the range; '\xe9' is negative where char
  // is signed.
  for (char letter : {'a', 'E', 'G', '#', ' ', '\xe9'}) EXPECT_EQ(kFamilies.find(letter), nullptr);
  const CommandTable& a = *kFamilies.find('A')->codes;
  EXPECT_EQ(a.find(0), nullptr);
  EXPECT_EQ(a.find(1)->code, 1);
  EXPECT_EQ(a.find(23)->code, 23);
  EXPECT_EQ(a.find(24), nullptr);
}

}  // namespace
}  // namespace readerprobe
