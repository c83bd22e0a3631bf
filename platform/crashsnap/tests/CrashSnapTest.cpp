#include "CrashSnap/CrashSnap.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

namespace {

void crash_with(int signal_number) {
  GetCrashSnapper();
  raise(signal_number);
}

TEST(CrashSnapTest, ReportsFatalSignalsWithABacktrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(crash_with(SIGSEGV), "Fatal signal 11 \\(SIGSEGV\\); backtrace:\n.*\\[0x[0-9a-f]+\\]");
  EXPECT_DEATH(crash_with(SIGFPE), "Fatal signal 8 \\(SIGFPE\\); backtrace:");
  EXPECT_DEATH(crash_with(SIGABRT), "Fatal signal 6 \\(SIGABRT\\)");
}

TEST(CrashSnapTest, ReturnsTheSameSnapperEveryTime) {
  void* first = GetCrashSnapper();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(GetCrashSnapper(), first);
}

TEST(CrashSnapTest, InstallsNothingWhenDisabled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        setenv("CRASHSNAP_DISABLE", "1", 1);
        crash_with(SIGSEGV);
      },
      "^$");
}

}  // namespace
