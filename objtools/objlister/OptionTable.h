// The command line of objlister: its option words, the scan that fills a
// dump_options record, and the usage text.
#pragma once

#include <stdexcept>

#include "DumpOptions.h"

namespace objlister {

// A command line that cannot be run; the text is the complete message for
// standard error.
class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  dump_options options;
  // The argument at position 1 + the arguments the options used up; null
  // when the options used up every argument.
  char* file_name = nullptr;
};

// Scans argv[1..argc-1]; throws OptionError for an unrecognized switch or an
// option whose operand is missing.
CommandLine scan_options(int argc, char** argv);

// The text written to standard error when the program gets no argument.
const char* usage_text();

}  // namespace objlister
