// Ends the run with an exit status: thrown where the program stops early
// (a script that cannot be opened, an abort without "cont") and caught in
// main, so that every reader and open file is released on the way out.
#pragma once

namespace readerprobe {

struct ProgramExit {
  int status;
};

}  // namespace readerprobe
