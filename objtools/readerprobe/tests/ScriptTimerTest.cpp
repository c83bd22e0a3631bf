/*
 * Checks that elapsed times are cut to whole milliseconds and that an unset time gives no result.
 */
#include "ScriptTimer.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace readerprobe {
namespace {

using boost::posix_time::microseconds;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

TEST(ScriptTimer, ElapsedTimeInWholeMilliseconds) {
  const ptime start = time_from_string("2026-12-21 10:00:00");
  // 1234567 microseconds are 1234.567 milliseconds; the fraction is dropped, not rounded up to
  // 1.235.
  EXPECT_DOUBLE_EQ(*elapsed_seconds(start, start + microseconds(1234567)), 1.234);
  EXPECT_DOUBLE_EQ(*elapsed_seconds(start, start + microseconds(999)), 0.0);
  EXPECT_DOUBLE_EQ(*elapsed_seconds(start, start), 0.0);
}

TEST(ScriptTimer, NoElapsedTimeWithoutAStart) {
  const ptime end = time_from_string("2026-12-21 10:00:00");
  // A default ptime is not_a_date_time, which cannot be subtracted meaningfully.
  EXPECT_FALSE(elapsed_seconds(ptime(), end));
  EXPECT_FALSE(elapsed_seconds(end, ptime()));
}

}  // namespace
}  // namespace readerprobe
