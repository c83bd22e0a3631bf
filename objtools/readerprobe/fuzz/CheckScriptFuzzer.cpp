// libFuzzer target for readerprobe's check scripts: the input is a script,
// run in-process by the interpreter the way main runs it with the word
// "cont", so that every line runs whatever the lines before it gave.  A first
// line that is a comment may name further argument words ("# big thumb"):
// "big", "little" and "thumb" set their options as on the command line.
//
// The script runs in a scratch folder that holds the readerprobe tests'
// object descriptions under fixtures/ (the names the tests' scripts use) and
// an archive lib.a of two of them for the library form of O.  The commands
// that name files (O, OL, I, B 1 and V 149) may name those, the script itself
// ("check.txt"), or files an earlier B wrote; an input with a line of these
// commands that could name a path outside the folder (an absolute path or a
// ".." anywhere) is not run.  After an input with a B line the folder is
// restored, so every input finds the same files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DriverState.h"
#include "Interpreter.h"
#include "ProgramExit.h"
#include "ScratchFolder.h"

namespace {

using readerprobe::DriverState;

const char kScript[] = "check.txt";

#define FIXTURE(name) {"fixtures/" name, HLY_SOURCE_DIR "/objtools/readerprobe/tests/e2e/fixtures/" name}

const ScratchFolder& folder() {
  static const ScratchFolder scratch({
      FIXTURE("attrs.json"),
      FIXTURE("broken.json"),
      FIXTURE("checks.json"),
      FIXTURE("probe.json"),
      FIXTURE("solo.json"),
      FIXTURE("types.json"),
      {"lib.a", HLY_FUZZ_OBJECTS "/descriptions.a"},
  });
  return scratch;
}

// Whether the line may name a path outside the folder: a ".." anywhere, or
// a "/" that begins a path (at the start of an operand: the line's third
// column, or after a blank, a tab or a quote).
bool may_leave_folder(const std::string& line) {
  if (line.find("..") != std::string::npos) return true;
  for (std::size_t slash = line.find('/'); slash != std::string::npos; slash = line.find('/', slash + 1)) {
    if (slash <= 2 || std::strchr(" \t\"", line[slash - 1])) return true;
  }
  return false;
}

struct Lines {
  bool runnable = true;
  bool writes_files = false;
};

// Every line of the input, also the lines of B blocks, which a later I may
// run (a conservative reading: lines are cut at line ends only).
Lines scan(const std::string& text) {
  Lines result;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || !std::strchr("OIBV", line[0])) continue;
    if (line[0] == 'B') result.writes_files = true;
    if (may_leave_folder(line)) result.runnable = false;
  }
  return result;
}

// The words of a first comment line, as further command-line words.
void apply_words(DriverState& state, const std::string& text) {
  if (text.empty() || text[0] != '#') return;
  const std::string first = text.substr(0, text.find('\n'));
  struct Word {
    const char* word;
    bool DriverState::*flag;
  };
  static const Word kWords[] = {
      {"big", &DriverState::big_endian_requested},
      {"little", &DriverState::little_endian_requested},
      {"thumb", &DriverState::thumb_mode},
  };
  for (const Word& word : kWords) {
    if (first.find(word.word) != std::string::npos) state.*word.flag = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Lines lines = scan(text);
  if (!lines.runnable) return -1;
  const ScratchFolder& scratch = folder();
  scratch.write(kScript, data, size);
  // A 23 draws from the C library's generator, never seeded in the program.
  std::srand(1);
  DriverState state;
  state.continue_after_abort = true;
  apply_words(state, text);
  readerprobe::Interpreter interpreter(state);
  try {
    interpreter.process_command_file(kScript);
  } catch (const readerprobe::ProgramExit& stop) {
    // A script that cannot be opened, or nested too deep: status 1.
    if (stop.status != 1) __builtin_trap();
  }
  if (lines.writes_files) scratch.restore();
  return 0;
}
