// printf for the conversions the dump writes, without the machinery of the
// C library's vfprintf (locale, positional arguments, wide output, a stream
// to lock): the dump writes millions of short lines, and vfprintf's set-up
// for each cost as much as the formatting.
//
// Handled: %d %i %u %x %s %c and %%, with the flags '-' and '0', a width
// in digits and the lengths l and ll.  The bytes are those vsnprintf writes
// for the same format and arguments ("(null)" for a null %s included).  A
// format holding anything else (a precision, '*', another flag, length or
// conversion) is formatted by vsnprintf whole.
#pragma once

#include <cstdarg>
#include <string>

namespace objlister {

// Appends the formatted text to out.
void append_printf(std::string& out, const char* format, va_list args);

}  // namespace objlister
