#include "LineReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace readerprobe {
namespace {

// Reads a whole script text: one entry per line, "<too long>" for a line
// reported as too long.
std::vector<std::string> read_all(const std::string& script) {
  std::FILE* file = std::tmpfile();
  std::fwrite(script.data(), 1, script.size(), file);
  std::rewind(file);
  LineReader reader(file);
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    LineReader::Result result = reader.next(line);
    if (result == LineReader::Result::end) break;
    lines.push_back(result == LineReader::Result::too_long ? "<too long>" : line);
    EXPECT_EQ(reader.line_number(), static_cast<int>(lines.size()));
  }
  std::fclose(file);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, StripsLineEnds) {
  struct Case {
    std::string script;
    Lines lines;
  } cases[] = {
      {"abc\n", {"abc"}},
      {"abc\r\n", {"abc"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"abc", {"abc"}},
      // A carriage return without a newline at the very end stays.
      {"abc\r", {"abc\r"}},
      // A carriage return in the second-last place cuts the line there.
      {"ab\rc", {"ab"}},
      {"one\ntwo\r\nthree", {"one", "two", "three"}},
      // The text of a line ends at a string end.
      {std::string("ab\0cd\nnext\n", 11), {"ab", "next"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_all(c.script), c.lines) << c.script;
}

TEST(LineReader, ReportsOverLongLinesWithoutSplittingThem) {
  const std::string fits(LineReader::kMaxLine - 1, 'x');  // with its newline: 1023
  const std::string full(LineReader::kMaxLine, 'x');
  EXPECT_EQ(read_all(fits + "\nC\n"), (Lines{fits, "C"}));
  // A line that fills the buffer leaves its line end over as an empty line.
  EXPECT_EQ(read_all(full + "\nC\n"), (Lines{full, "", "C"}));
  EXPECT_EQ(read_all(full + "\r\nC\n"), (Lines{full, "", "C"}));
  EXPECT_EQ(read_all(fits + "\r\nC\n"), (Lines{fits + "\r", "", "C"}));
  EXPECT_EQ(read_all(full + "\n"), (Lines{full, ""}));
  EXPECT_EQ(read_all(full + "x\nC\n"), (Lines{"<too long>", "C"}));
  EXPECT_EQ(read_all(full + "\rx\nC\n"), (Lines{"<too long>", "C"}));
  EXPECT_EQ(read_all(full + "\r"), (Lines{"<too long>"}));
  EXPECT_EQ(read_all(std::string(5000, 'y') + "C\nO x\n"), (Lines{"<too long>", "O x"}));
  EXPECT_EQ(read_all(std::string(5000, 'y')), (Lines{"<too long>"}));
  // The longest last line without a newline fits the buffer exactly.
  EXPECT_EQ(read_all(full), (Lines{full}));
}

TEST(LineReader, OpensOnlyReadableFiles) {
  EXPECT_EQ(LineReader::open("/nonexistent/script.txt"), nullptr);
  EXPECT_EQ(LineReader::open(std::filesystem::temp_directory_path().string()), nullptr);
}

}  // namespace
}  // namespace readerprobe
