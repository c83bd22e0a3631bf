#include <gtest/gtest.h>

#include <vector>

#include "CommandTable.h"
#include "VerificationTables.h"

namespace readerprobe {
namespace {

// The V family knows 173 codes: 1 to 41, 43 to 171, 439, 471 and 482, each
// in exactly one of the tables it is joined from.
TEST(VerificationTable, HoldsEveryCodeOnce) {
  std::vector<int> expected;
  for (int code = 1; code <= 171; ++code)
    if (code != 42) expected.push_back(code);
  for (int code : {439, 471, 482}) expected.push_back(code);

  std::vector<int> codes;
  for (const CodedCommand& command : kVerificationCommands) codes.push_back(command.code);
  EXPECT_EQ(codes, expected);

  std::size_t joined = 0;
  for (const CommandTable* part : {&kTypeChecks, &kSymbolChecks, &kLocationChecks, &kFileFunctionChecks,
                                   &kFrameLoopChecks, &kSectionChecks}) {
    EXPECT_EQ(part->family, 'V');
    joined += part->count;
  }
  EXPECT_EQ(joined, expected.size());
  EXPECT_EQ(kVerificationCommands.find(42), nullptr);
  EXPECT_EQ(kVerificationCommands.find(172), nullptr);
}

}  // namespace
}  // namespace readerprobe
