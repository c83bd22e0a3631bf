// What a program hooks into the command-file driver: one handler per entry
// of its command table and four steps around the loop.
#pragma once

#include <cstddef>
#include <string>

// Results of the driver and of the handlers.
enum CommandFileResult {
  kCommandFileOk = 0,
  kCommandFileCannotOpen = -1,
  kCommandFileInvalidCommand = -2,
  kCommandFileCommandFailed = -3
};

class CommandFileSteps {
 public:
  virtual ~CommandFileSteps() = default;

  // Before the command file is opened.
  virtual void before_open() {}
  // After it was opened, before the first line.
  virtual void set_up() {}
  // Before the handler of a matched command runs.
  virtual void before_command(std::size_t command) {}
  // The handler of table entry `command`: 0 for success, or -3 with the
  // failure text written into `message`.
  virtual int run_command(std::size_t command, const std::string& argument, std::string& message) = 0;
  // After the last line read (not when the file could not be opened).
  virtual void tear_down() {}
};
