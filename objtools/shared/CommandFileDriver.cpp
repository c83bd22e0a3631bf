/*
 * Runs a command file against a table of commands. Each line is read, counted, matched by its
 * beginning and handed to the steps object with the rest of the line as argument; the first result
 * other than 0 ends the loop. RunCommandFile wraps this for a program's main and prints the
 * failure with path and line number.
 */
#include "CommandFileDriver.h"

#include <cstdio>

#include "CommandFileReader.h"

namespace {

std::string could_not_open_text(const std::string& path) {
  return "could not open command file " + path + "\n";
}

const char kInvalidCommand[] = "invalid command: ";

// The rest of the line behind the command text, less one final newline.
std::string argument_of(const std::string& line, std::size_t command_length) {
  std::size_t end = line.size();
  // The length test keeps the cut from reaching into the command text when that text itself ends
  // in a newline.
  if (end > command_length && line[end - 1] == '\n') --end;
  return line.substr(command_length, end - command_length);
}

}  // namespace

int CommandFileDriver(const Ccommand_script& script, CommandFileSteps& steps, unsigned& line,
                      std::string& message) {
  steps.before_open();
  line = 0;
  CommandFileReader reader(script.path(), kMaxCommandLine);
  if (!reader.is_open()) {
    message = could_not_open_text(script.path());
    return kCommandFileCannotOpen;
  }
  steps.set_up();
  int result = kCommandFileOk;
  std::string text;
  while (result == kCommandFileOk) {
    CommandFileReader::Outcome outcome = reader.next(text);
    if (outcome == CommandFileReader::Outcome::kEnd) break;
    // Counted before the line is judged, so that a report names the line that failed.
    ++line;
    if (outcome == CommandFileReader::Outcome::kTooLong) {
      // The reader drops the newline of an over-long line, so one is added; an unmatched line
      // below still carries its own, if it had one.
      message = kInvalidCommand + text + "\n";
      result = kCommandFileInvalidCommand;
      break;
    }
    std::size_t command = script.match(text);
    if (command == Ccommand_script::npos) {
      message = kInvalidCommand + text;
      result = kCommandFileInvalidCommand;
      break;
    }
    steps.before_command(command);
    result = steps.run_command(command, argument_of(text, script.commands()[command].size()), message);
  }
  // Reached after success and failure alike once the file is open, which pairs it with set_up().
  steps.tear_down();
  return result;
}

int RunCommandFile(int argc, char** argv, const std::vector<std::string>& commands,
                   CommandFileSteps& steps) {
  if (argc < 2 || argv[1] == nullptr) {
    std::fprintf(stderr, "usage: %s <command-file>\n", argc > 0 && argv[0] ? argv[0] : "program");
    return 1;
  }
  Ccommand_script script(argv[1], commands);
  unsigned line = 0;
  std::string message;
  int result = CommandFileDriver(script, steps, line, message);
  if (result != kCommandFileOk) {
    std::printf("%s:%u: Error in sourced command file:\n%s\n", script.path().c_str(), line,
                message.c_str());
  }
  std::fflush(stdout);
  return result;
}
