// printf for the conversions the dump writes, without the machinery of the
// C library's vfprintf (locale, positional arguments, wide output): the dump
// writes millions of short lines, and vfprintf's set-up for each cost as
// much as the formatting.
//
// Handled: %d %i %u %x %s %c and %%, with the flags '-' and '0', a width
// in digits and the lengths l and ll.  The bytes are those vfprintf writes
// for the same format and arguments ("(null)" for a null %s included).  A
// format holding anything else (a precision, '*', another flag, length or
// conversion) is handed to vfprintf whole.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace objlister {

// Writes the formatted text to out, through stdio as vfprintf would: the
// stream's buffering, error flag and order with other writes to it are the
// same.
void plain_vprintf(std::FILE* out, const char* format, va_list args);

}  // namespace objlister
