// The V family: verification codes, each checking what the reader reports
// against the values of its line.  Each file of checks contributes its own
// code table; they are merged here into one table sorted by code.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "VerificationTables.h"

namespace readerprobe {

namespace {

std::vector<CodedCommand> merge(std::initializer_list<const CommandTable*> parts) {
  std::vector<CodedCommand> codes;
  for (const CommandTable* part : parts) codes.insert(codes.end(), part->begin(), part->end());
  std::sort(codes.begin(), codes.end(),
            [](const CodedCommand& a, const CodedCommand& b) { return a.code < b.code; });
  return codes;
}

// The parts are constant tables, ready before this runs.
const std::vector<CodedCommand> kAllCodes = merge({
    &kTypeChecks,
    &kSymbolChecks,
    &kLocationChecks,
    &kFileFunctionChecks,
    &kFrameLoopChecks,
    &kSectionChecks,
});

}  // namespace

const CommandTable kVerificationCommands{'V', kAllCodes.data(), kAllCodes.size()};

}  // namespace readerprobe
