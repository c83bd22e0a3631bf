// The check-script interpreter: reads a script line by line, echoes each
// line and runs it through the command tables.
#pragma once

#include <string>

#include "DriverState.h"
#include "ScriptFrame.h"

namespace readerprobe {

class Interpreter {
 public:
  // Scripts nested deeper than this (a script that includes itself, or a
  // circle of includes) end the run.
  static constexpr int kMaxNesting = 64;

  explicit Interpreter(DriverState& state) : state_(state) {}

  DriverState& state() { return state_; }

  // Runs the script at `path` to its end.  A script that cannot be opened
  // ends the run with status 1; so does the first abort without "cont".
  void process_command_file(const std::string& path);

  // The abort action: reports the line, counts it, and ends the run with
  // status 1 unless "cont" was given.
  void report_abort(const std::string& path, int line);

  // The next line of the script, stripped and counted but not echoed;
  // false at the end of the script.  An over-long line is reported as a
  // failed check and skipped.
  bool read_line(ScriptFrame& script, std::string& line);

 private:
  void run_script(ScriptFrame& script);
  void run_line(ScriptFrame& script, std::string text);

  DriverState& state_;
  int depth_ = 0;
};

}  // namespace readerprobe
