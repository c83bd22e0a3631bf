// printf formatting that never hands a null %s argument to the C library.
#pragma once

#include <cstdarg>
#include <string>

namespace Logging {

// Formats like vsnprintf, except that a null pointer for %s is written as
// "(null)". %n and unknown conversions are copied through as text.
std::string SafeFormat(const char* format, va_list args);

}  // namespace Logging
