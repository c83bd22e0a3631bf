// libFuzzer target for objlister: the input is its argument vector, one
// argument a line (at most kMaxArguments), run through the program's own
// main: the option scan, the loads and the dump.  The files it may name lie
// in a scratch folder: objlister's description fixtures, two ELF objects
// compiled from C and C++, an archive of descriptions and one of the ELF
// objects with a symbol table.  An input that names a path outside the
// folder is not run, nor one that asks for more than kMaxRepetitions loads
// (more repetitions only repeat the same load).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScratchFolder.h"

int objlister_main(int argc, char** argv);

namespace {

constexpr std::size_t kMaxArguments = 32;
constexpr long kMaxRepetitions = 3;

#define FIXTURE(name) HLY_SOURCE_DIR "/objtools/objlister/tests/fixtures/" name

void make_folder() {
  static const ScratchFolder scratch({
      {"f", FIXTURE("function.json")},
      {"t", FIXTURE("types.json")},
      {"y", FIXTURE("symbols.json")},
      {"c", FIXTURE("sections.json")},
      {"i", FIXTURE("idata.json")},
      {"v", FIXTURE("events.json")},
      {"x", FIXTURE("broken.json")},
      {"e", HLY_FUZZ_OBJECTS "/records.o"},
      {"s", HLY_FUZZ_OBJECTS "/shapes.o"},
      {"a", HLY_FUZZ_OBJECTS "/members.a"},
      {"l", HLY_FUZZ_OBJECTS "/libparts.a"},
  });
}

bool runnable(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!stays_inside(arguments[i])) return false;
    if (arguments[i] == "--multiple" && i + 1 < arguments.size() &&
        std::strtol(arguments[i + 1].c_str(), nullptr, 10) > kMaxRepetitions)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  make_folder();
  std::vector<std::string> arguments{"objlister"};
  std::string text(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start < text.size();) {
    if (arguments.size() > kMaxArguments) return -1;
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // As the program sees it: up to the first zero byte.
    arguments.push_back(text.substr(start, end - start).c_str());
    start = end + 1;
  }
  if (!runnable(arguments)) return -1;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  int status = objlister_main(static_cast<int>(arguments.size()), argv.data());
  if (status != 0 && status != 1) __builtin_trap();
  return 0;
}
