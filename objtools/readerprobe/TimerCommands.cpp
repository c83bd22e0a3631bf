// M: the timer commands.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdio>

#include "CommandContext.h"
#include "Commands.h"
#include "ScriptTimer.h"

namespace readerprobe {

void timer_command(CommandContext& context) {
  DriverState& state = context.state;
  switch (context.line.code()) {
    case 0:
      // second_clock drops the fraction of a second, while the end below is read in microseconds:
      // a start at 5.9 s is kept as 5.
      state.timer_start = boost::posix_time::second_clock::local_time();
      std::puts("Beginning timer");
      break;
    case 1:
      state.timer_end = boost::posix_time::microsec_clock::local_time();
      // The result is empty when no start was recorded, which tells an end without a beginning
      // from a timed 0.
      if (auto seconds = elapsed_seconds(state.timer_start, state.timer_end))
        std::printf("Ending timer: elapsed time: %f\n", *seconds);
      else
        std::puts("Ending timer: no timer was started");
      break;
    case 2:
      std::printf("Mem usage (in bytes): %u\n", 0u);
      break;
    default:
      break;
  }
}

}  // namespace readerprobe
