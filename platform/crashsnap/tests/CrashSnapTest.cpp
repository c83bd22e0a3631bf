/*
 * Checks the crash reporter through its public call. Fatal signals must print their number and
 * name, repeated calls must return one object, and a disabled call must leave the SIGSEGV handler
 * alone; whatever raises a signal or compares handlers runs in a death-test child.
 */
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
  // The threadsafe style runs the test binary anew for the child, so handlers that another test
  // installed in this process are not inherited.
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

// In a fresh process (the death-test child), a disabled snapper leaves the
// handler of SIGSEGV as it was.
void install_disabled_and_compare() {
  setenv("CRASHSNAP_DISABLE", "1", 1);
  struct sigaction before, after;
  sigaction(SIGSEGV, nullptr, &before);
  GetCrashSnapper();
  sigaction(SIGSEGV, nullptr, &after);
  std::exit(before.sa_handler == after.sa_handler ? 0 : 1);
}

TEST(CrashSnapTest, InstallsNothingWhenDisabled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(install_disabled_and_compare(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
