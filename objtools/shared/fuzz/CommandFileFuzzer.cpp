// libFuzzer target for the command-file driver: any bytes as a command file,
// run once with symquery's commands and once with proxyprobe's, the way
// their `main` runs it, over fixed object files in a scratch folder: "p"
// and "l", "b" (the programs' own descriptions), "e" and "s" (ELF objects
// compiled from C and C++).  A "symbol-file " line may name them, the
// command file itself ("cmd") or anything else inside the folder; an input
// that names a path outside it is not run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CommandFileDriver.h"
#include "ProxyprobeProgram.h"
#include "ScratchFolder.h"
#include "SymqueryProgram.h"

namespace {

const char kCommandFile[] = "cmd";

const ScratchFolder& folder() {
  static const ScratchFolder scratch({
      {"p", HLY_SOURCE_DIR "/objtools/symquery/tests/fixtures/program.json"},
      {"l", HLY_SOURCE_DIR "/objtools/proxyprobe/tests/fixtures/little.json"},
      {"b", HLY_SOURCE_DIR "/objtools/proxyprobe/tests/fixtures/big.json"},
      {"e", HLY_FUZZ_OBJECTS "/records.o"},
      {"s", HLY_FUZZ_OBJECTS "/shapes.o"},
  });
  return scratch;
}

// Every path that a "symbol-file " anywhere in the input would read (also
// inside a long line, whatever the driver makes of its pieces).
bool reads_only_inside(const std::string& text) {
  const std::string command = "symbol-file ";
  for (std::size_t at = text.find(command); at != std::string::npos; at = text.find(command, at + 1)) {
    std::size_t start = at + command.size();
    std::size_t end = text.find('\n', start);
    if (!stays_inside(text.substr(start, end == std::string::npos ? std::string::npos : end - start))) return false;
  }
  return true;
}

template <class Program>
void run(const char* name) {
  std::string program_name = name, path = kCommandFile;
  char* argv[] = {&program_name[0], &path[0], nullptr};
  Program program;
  int result = RunCommandFile(2, argv, Program::commands(), program);
  // The command file is there: it opens, and the result is one of the three.
  if (result != kCommandFileOk && result != kCommandFileInvalidCommand && result != kCommandFileCommandFailed)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!reads_only_inside(text)) return -1;
  folder().write(kCommandFile, data, size);
  run<SymqueryProgram>("symquery");
  run<ProxyprobeProgram>("proxyprobe");
  return 0;
}
