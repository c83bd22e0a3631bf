// The text pool keeps each distinct text once, wherever its copy went: in
// a block of short texts, in a block of its own (a long text), in the first
// block or in one of many, with long and short texts kept in turns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/TextPool.h"

namespace {

using objscope::model::TextPool;

// Texts of many sizes: short ones fill block after block, every seventh is
// longer than a short text may be.
std::vector<std::string> sample_texts(int count) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    std::string text = "text " + std::to_string(i) + " ";
    text.append(static_cast<std::size_t>(i % 7 == 0 ? 1500 + i % 300 : i % 90), static_cast<char>('a' + i % 26));
    texts.push_back(text);
  }
  return texts;
}

TEST(TextPoolTest, EachDistinctTextIsKeptOnce) {
  TextPool pool;
  std::vector<std::string> texts = sample_texts(60000);  // some 40 blocks of short texts, 8,572 long ones
  std::vector<const char*> first;
  for (const std::string& text : texts) first.push_back(pool.keep(text).c_str());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(texts[i], first[i]) << "text " << i;
    ASSERT_EQ(first[i], pool.keep(texts[i]).c_str()) << "text " << i << " kept again";
  }
  // A text that another starts with is a text of its own.
  EXPECT_NE(first[1], pool.keep(texts[1].substr(0, texts[1].size() - 1)).c_str());
}

TEST(TextPoolTest, TextEndsAtItsFirstZeroByte) {
  TextPool pool;
  const char* whole = pool.keep(std::string_view("name")).c_str();
  EXPECT_EQ(whole, pool.keep(std::string_view("name\0tail", 9)).c_str());
  EXPECT_STREQ("", pool.keep(std::string_view("\0x", 2)).c_str());
  EXPECT_FALSE(pool.keep(static_cast<const char*>(nullptr)));
}

}  // namespace
