// The console switch of the log: YV_DV_ENABLE_LOGGING as a signed 32-bit
// decimal integer (one leading "+" or "-" allowed).
#pragma once

#include <cstdint>

// The value of the text; 0 when it is null or not such an integer (empty,
// blanks, letters, outside the 32-bit range), so that no setting of the
// variable can stop the program before it starts.
int32_t parse_console_log_level(const char* text);
