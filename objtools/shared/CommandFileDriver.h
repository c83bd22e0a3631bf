// The command-file driver: reads a command file line by line, runs the
// command each line begins with and stops at the first failure.
#pragma once

#include <string>

#include "Ccommand_script.h"
#include "CommandFileSteps.h"

// The longest line the driver takes, without its newline.  A longer line
// counts as one line and is refused as an invalid command (its first
// kMaxCommandLine characters are shown), so that its rest can never run as
// a command of its own.
constexpr std::size_t kMaxCommandLine = 1023;

// Runs the command file of `script`.  `line` receives the number of the last
// line read (0 when none was) and `message` the text of a failure.  Returns
// 0, or the first non-zero result (-1 the file cannot be opened, -2 a line
// matches no command, -3 a command failed).
int CommandFileDriver(const Ccommand_script& script, CommandFileSteps& steps, unsigned& line,
                      std::string& message);

// The `main` of a command-file program: takes the command-file path from the
// first argument, runs the driver and, when the result is not 0, prints the
// report "<path>:<line>: Error in sourced command file:" and the message on
// standard output.  Returns the result as the exit status; without a path,
// prints a usage line on standard error and returns 1.
int RunCommandFile(int argc, char** argv, const std::vector<std::string>& commands,
                   CommandFileSteps& steps);
