/*
 * Drives a check script from its file to the command handlers. Each line comes in through
 * read_line, is echoed, and, unless it is empty or a comment, goes to run_line, which picks a
 * family by the first character and then either the family's own handler or one chosen by numeric
 * code. The nesting depth and the abort count live outside any single script, so nested scripts
 * add to the same totals. An early end travels as a ProgramExit exception, which closes the open
 * scripts while it unwinds.
 */
#include "Interpreter.h"

#include <cstdio>

#include "CommandContext.h"
#include "CommandTable.h"
#include "ProgramExit.h"
#include "ScriptLine.h"

namespace readerprobe {

namespace {

// Counts the nesting of scripts for as long as one runs.
class NestingGuard {
 public:
  explicit NestingGuard(int& depth) : depth_(depth) { ++depth_; }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  int& depth_;
};

// One leading blank is enough to make a comment, so an indented command is echoed but never run.
bool is_comment(const std::string& text) {
  return text.empty() || text[0] == ' ' || text[0] == '#';
}

}  // namespace

void Interpreter::process_command_file(const std::string& path) {
  // Tested before the file is opened: depths 0 to 63 may start a script, and a script that
  // includes itself stops here without opening a 65th file.
  if (depth_ >= kMaxNesting) {
    std::printf("Error: could not include file %s: scripts are nested more than %d deep\n",
                path.c_str(), kMaxNesting);
    throw ProgramExit{1};
  }
  std::unique_ptr<LineReader> lines = LineReader::open(path);
  if (!lines) {
    std::printf("Error: could not open file %s\n", path.c_str());
    throw ProgramExit{1};
  }
  NestingGuard nesting(depth_);
  ScriptFrame script(path, *lines, depth_);
  run_script(script);
}

void Interpreter::report_abort(const std::string& path, int line) {
  std::printf("Aborting on line %d of file %s\n", line, path.c_str());
  ++state_.abort_count;
  if (!state_.continue_after_abort) throw ProgramExit{1};
}

bool Interpreter::read_line(ScriptFrame& script, std::string& line) {
  for (;;) {
    switch (script.lines.next(line)) {
      case LineReader::Result::line:
        return true;
      case LineReader::Result::end:
        return false;
      case LineReader::Result::too_long:
        std::printf("Error: line too long: more than %u characters before its line end\n",
                    static_cast<unsigned>(LineReader::kMaxLine));
        // The reader has already counted the skipped line, so this number names the over-long line
        // itself. If the run continues, the loop goes on to the line after it.
        report_abort(script.path, script.line_number());
        break;
    }
  }
}

void Interpreter::run_script(ScriptFrame& script) {
  std::string text;
  while (read_line(script, text)) {
    std::printf("readerprobe: %s\n", text.c_str());
    // Moving the text away is fine because LineReader::next clears the string before it fills it
    // again.
    if (!is_comment(text)) run_line(script, std::move(text));
  }
}

void Interpreter::run_line(ScriptFrame& script, std::string text) {
  const ScriptLine line(std::move(text));
  CommandContext context(*this, script, line);
  const char letter = line.at(0);
  const CommandFamily* family = kFamilies.find(letter);
  if (!family) {
    // A byte above 0x7F shows as the sign-extended value of a char.
    context.failf("Error: unknown char to start a command: '%c' or 0x%02x\n", letter,
                  static_cast<unsigned>(static_cast<int>(static_cast<signed char>(letter))));
    return;
  }
  if (family->run) {
    family->run(context);
    return;
  }
  const int code = line.code();
  const CodedCommand* command = family->codes->find(code);
  if (!command) {
    context.failf("Error: unknown value in a '%c' command: %d\n", letter, code);
    return;
  }
  command->run(context);
}

}  // namespace readerprobe
