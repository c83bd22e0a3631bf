// readerprobe: checks the object-file reader against a check script.
//   readerprobe <check-file> [cont|big|little|thumb ...]
#include <strings.h>

#include <cstdio>
#include <exception>

#include "CrashSnap/CrashSnap.h"
#include "DriverState.h"
#include "Interpreter.h"
#include "ProgramExit.h"
#include "ReaderGeneration.h"

namespace {

using readerprobe::DriverState;

// Ties a word to the member of DriverState it switches on, so a further word needs only a further
// row in the table.
struct ArgumentWord {
  const char* word;
  bool DriverState::*flag;
  const char* announcement;
};

// Compared without regard to case, in this order; other words are ignored.
const ArgumentWord kArgumentWords[] = {
    {"cont", &DriverState::continue_after_abort, "Continue after abort"},
    {"big", &DriverState::big_endian_requested, "Big endian"},
    {"little", &DriverState::little_endian_requested, "Little endian"},
    {"thumb", &DriverState::thumb_mode, "THUMB mode."},
};

// Matches the whole argument: "BIG" sets big_endian_requested, "bigger" sets nothing. A flag is
// only set here, not cleared, so "big little" leaves both requests on.
void apply_argument_word(DriverState& state, const char* argument) {
  for (const ArgumentWord& word : kArgumentWords) {
    if (strcasecmp(argument, word.word) == 0) {
      state.*word.flag = true;
      std::puts(word.announcement);
      return;
    }
  }
}

int run(int argc, char** argv) {
  std::puts("Korvex Driver\n\n");
  std::fflush(stdout);
  if (argc < 2) {
    std::puts(
        "Usage: <command-file-name> <optional cont, continue after abort> <optional big or little, for "
        "endianness> <optional thumb>\n  The command file will contain all commands in a secret format. :-)");
    return 1;
  }
  DriverState state;
  for (int i = 2; i < argc; ++i) apply_argument_word(state, argv[i]);
  // Must come before the interpreter runs a command: a reader of the other generation lays out its
  // objects differently.
  if (objtools::refuse_other_reader_generation()) return 1;
  readerprobe::Interpreter interpreter(state);
  try {
    interpreter.process_command_file(argv[1]);
  } catch (const readerprobe::ProgramExit& stop) {
    // A script that ends through ProgramExit decides the status itself; the abort count below is
    // then not looked at.
    return stop.status;
  }
  if (state.abort_count == 0) return 0;
  std::printf("%u aborts => test failed!\n", state.abort_count);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  GetCrashSnapper();
  // Stays 1 when run() leaves by an exception, so that an error is not reported as success.
  int status = 1;
  try {
    status = run(argc, argv);
  } catch (const std::exception& e) {
    std::printf("Error: %s\n", e.what());
  }
  std::fflush(stdout);
  return status;
}
