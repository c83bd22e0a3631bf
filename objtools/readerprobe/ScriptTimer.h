// The elapsed time that M 1 reports.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <optional>

namespace readerprobe {

// Seconds from `start` to `end`, truncated to whole milliseconds; none when
// either is not a date-time.
std::optional<double> elapsed_seconds(const boost::posix_time::ptime& start,
                                      const boost::posix_time::ptime& end);

}  // namespace readerprobe
