/*
 * Turns two time stamps into elapsed seconds.
 */
#include "ScriptTimer.h"

namespace readerprobe {

std::optional<double> elapsed_seconds(const boost::posix_time::ptime& start,
                                      const boost::posix_time::ptime& end) {
  if (start.is_special() || end.is_special()) return std::nullopt;
  const long long microseconds = (end - start).total_microseconds();
  // Integer division drops the microseconds first: 1234567 gives 1234, then 1.234.
  return static_cast<double>(microseconds / 1000) / 1000.0;
}

}  // namespace readerprobe
