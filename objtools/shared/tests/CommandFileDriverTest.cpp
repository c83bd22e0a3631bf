/*
 * Runs the driver over small scratch files and compares its result, line number, message and the
 * calls it makes on the steps object. RecordingSteps turns each call into a text, so the order of
 * steps can be compared as a list. Most inputs sit in one table of cases; separate tests cover the
 * full order of events, paths that cannot be opened and a zero byte within a line.
 */
#include "CommandFileDriver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Records every step and command; the command "fail " fails with its argument.
class RecordingSteps : public CommandFileSteps {
 public:
  explicit RecordingSteps(const std::vector<std::string>& table) : m_table(table) {}
  void before_open() override { events.push_back("before_open"); }
  void set_up() override { events.push_back("set_up"); }
  void before_command(std::size_t command) override { events.push_back("before " + m_table[command]); }
  int run_command(std::size_t command, const std::string& argument, std::string& message) override {
    // The brackets make blanks and empty arguments visible in a comparison: "dump" alone gives
    // "run dump[]".
    events.push_back("run " + m_table[command] + "[" + argument + "]");
    if (m_table[command] == "fail ") {
      message = argument;
      return kCommandFileCommandFailed;
    }
    return kCommandFileOk;
  }
  void tear_down() override { events.push_back("tear_down"); }
  std::vector<std::string> events;

 private:
  std::vector<std::string> m_table;
};

// The order matters: "dump" stands before "dump all" and so takes its lines, with " all" as the
// argument. The blank that ends "symbol-file " is part of the command, so a line without it does
// not match.
const std::vector<std::string> kTable = {"symbol-file ", "dump", "dump all", "fail "};

// A file that exists as long as the object does; the destructor removes it, so the object must
// outlive the driver's run.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& content) {
    char name[] = "/tmp/cmdfile-XXXXXX";
    // Replaces the X characters in name and creates the file, which is why path is taken only
    // afterwards.
    int fd = mkstemp(name);
    path = name;
    ::close(fd);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // driver opens the file. Binary mode keeps carriage returns and zero bytes as given.
    std::ofstream(path, std::ios::binary) << content;
  }
  ~ScratchFile() { std::remove(path.c_str()); }
  std::string path;
};

struct DriverCase {
  const char* name;
  std::string content;
  int result;
  unsigned line;
  std::string message;
  std::vector<std::string> commands;  // the "run" events in order
};

// Keeps the handler calls alone; the "before " events and the outer steps are left out. Searching
// from position 0 backwards tests just the beginning of the text.
std::vector<std::string> runs_of(const std::vector<std::string>& events) {
  std::vector<std::string> runs;
  for (const std::string& e : events)
    if (e.rfind("run ", 0) == 0) runs.push_back(e);
  return runs;
}

// As long as the longest line the driver takes. "symbol-file " has 12 characters, so substr(12)
// leaves 1011 and fills the line to exactly 1023.
const std::string k1023(1023, 'x');

const DriverCase kCases[] = {
    {"empty file", "", 0, 0, "", {}},
    {"argument keeps blanks and carriage return", "symbol-file  a b \r\n", 0, 1, "",
     {"run symbol-file [ a b \r]"}},
    {"last line without newline", "dump\nsymbol-file /x/y", 0, 2, "",
     {"run dump[]", "run symbol-file [/x/y]"}},
    {"further letters are the argument", "dumpster\n", 0, 1, "", {"run dump[ster]"}},
    {"first entry in table order wins", "dump all\n", 0, 1, "", {"run dump[ all]"}},
    {"command text without its blank", "symbol-file\n", -2, 1, "invalid command: symbol-file\n", {}},
    {"empty line", "dump\n\ndump\n", -2, 2, "invalid command: \n", {"run dump[]"}},
    {"leading blank", " dump\n", -2, 1, "invalid command:  dump\n", {}},
    {"comment is no syntax", "# dump\n", -2, 1, "invalid command: # dump\n", {}},
    {"unmatched last line without newline", "dump\nbogus", -2, 2, "invalid command: bogus", {"run dump[]"}},
    {"failed command stops the run", "dump\nfail why\ndump\n", -3, 2, "why", {"run dump[]", "run fail [why]"}},
    {"failed command with empty text", "fail \n", -3, 1, "", {"run fail []"}},
    {"line of 1023 characters is one line", "symbol-file " + k1023.substr(12) + "\ndump\n", 0, 2, "",
     {"run symbol-file [" + k1023.substr(12) + "]", "run dump[]"}},
    {"longer line is refused as one line", "dump\nsymbol-file " + std::string(1488, 'y') + "dump\ndump\n", -2, 2,
     "invalid command: symbol-file " + std::string(1023 - 12, 'y') + "\n", {"run dump[]"}},
    {"longer last line without newline", "dump" + std::string(2000, 'z'), -2, 1,
     "invalid command: dump" + std::string(1019, 'z') + "\n", {}},
};

TEST(CommandFileDriver, LinesFromTheTable) {
  for (const DriverCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFile file(c.content);
    RecordingSteps steps(kTable);
    // Starts at a value that no case expects, so that the empty file shows the driver setting 0
    // itself.
    unsigned line = 99;
    std::string message;
    int result = CommandFileDriver(Ccommand_script(file.path, kTable), steps, line, message);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(runs_of(steps.events), c.commands);
    // Even an empty file yields before_open, set_up and tear_down. The test stops here if they are
    // missing, before the list is indexed.
    ASSERT_GE(steps.events.size(), 3u);
    EXPECT_EQ(steps.events[0], "before_open");
    EXPECT_EQ(steps.events[1], "set_up");
    EXPECT_EQ(steps.events.back(), "tear_down");
  }
}

TEST(CommandFileDriver, EachMatchedCommandIsAnnouncedBeforeItRuns) {
  ScratchFile file("dump\nsymbol-file f\n");
  RecordingSteps steps(kTable);
  unsigned line = 0;
  std::string message;
  ASSERT_EQ(CommandFileDriver(Ccommand_script(file.path, kTable), steps, line, message), 0);
  EXPECT_EQ(steps.events, (std::vector<std::string>{"before_open", "set_up", "before dump", "run dump[]",
                                                    "before symbol-file ", "run symbol-file [f]", "tear_down"}));
}

TEST(CommandFileDriver, MissingFileRunsOnlyTheStepBeforeOpening) {
  // A directory opens but holds no lines: it must not pass for an empty file.
  for (const std::string path : {"/nonexistent/cmds", "/tmp"}) {
    SCOPED_TRACE(path);
    RecordingSteps steps(kTable);
    // Not 0 at the start, so the check below proves that the driver resets it even when opening
    // fails.
    unsigned line = 7;
    std::string message;
    int result = CommandFileDriver(Ccommand_script(path, kTable), steps, line, message);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(line, 0u);
    EXPECT_EQ(message, "could not open command file " + path + "\n");
    // Neither set_up nor tear_down may run, since no file was opened.
    EXPECT_EQ(steps.events, std::vector<std::string>{"before_open"});
  }
}

TEST(CommandFileDriver, EmbeddedZeroByteStaysInTheLine) {
  // The length is given because a plain C string would end at the zero byte. The 7 bytes are
  // "dump", the zero, "x" and the newline.
  ScratchFile file(std::string("dump\0x\n", 7));
  RecordingSteps steps(kTable);
  unsigned line = 0;
  std::string message;
  ASSERT_EQ(CommandFileDriver(Ccommand_script(file.path, kTable), steps, line, message), 0);
  // The argument is the zero byte and "x"; with the text around it that makes 12 characters.
  EXPECT_EQ(runs_of(steps.events), std::vector<std::string>{std::string("run dump[\0x]", 12)});
}

}  // namespace
