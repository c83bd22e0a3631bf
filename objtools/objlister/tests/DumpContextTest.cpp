// The dump context's output: what a block gathers reaches standard output
// whole and in the order of the calls, also when the block ends by an
// exception, and quiet silences only the dump's own lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "DumpContext.h"

namespace objlister {
namespace {

std::string captured() {
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(DumpContextOutput, BlockTextArrivesInCallOrder) {
  for (bool quiet : {false, true}) {
    dump_options options;
    options.quiet = quiet;
    DumpContext context(options);
    testing::internal::CaptureStdout();
    {
      DumpContext::Block block(context);
      context.dump_printf("line %d\n", 1);
      context.direct_printf("direct %s\n", "a");
      {
        DumpContext::Block inner(context);
        context.dump_printf("line %d\n", 2);
      }
      context.direct_printf("direct %s\n", "b");
    }
    EXPECT_EQ(captured(), quiet ? "direct a\ndirect b\n" : "line 1\ndirect a\nline 2\ndirect b\n");
  }
}

TEST(DumpContextOutput, EverythingBeforeAnExceptionIsWritten) {
  dump_options options;
  DumpContext context(options);
  testing::internal::CaptureStdout();
  try {
    DumpContext::Block block(context);
    context.dump_printf("before the error\n");
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {
    EXPECT_EQ(captured(), "before the error\n");
  }
}

TEST(DumpContextOutput, LongBlocksGoOutWholeAndInOrder) {
  dump_options options;
  DumpContext context(options);
  std::string expected;
  testing::internal::CaptureStdout();
  {
    DumpContext::Block block(context);
    std::string long_line(70000, 'x');
    for (int i = 0; i < 3000; ++i) {
      context.dump_printf("%d: %s\n", i, i % 1000 == 7 ? long_line.c_str() : "short");
      expected += std::to_string(i) + ": " + (i % 1000 == 7 ? long_line : "short") + "\n";
    }
  }
  std::string out = captured();
  EXPECT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

}  // namespace
}  // namespace objlister
