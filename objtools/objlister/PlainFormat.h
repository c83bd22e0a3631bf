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
#include <cstddef>
#include <cstring>
#include <memory>

namespace objlister {

// The bytes formatted so far; grows as needed and keeps its storage when
// cleared, so that a line costs no allocation once the longest has been seen.
class TextBuffer {
 public:
  const char* data() const { return m_bytes.get(); }
  std::size_t size() const { return m_size; }
  void clear() { m_size = 0; }
  // Drops the bytes after the first size ones (size at most size()).
  void truncate(std::size_t size) { m_size = size; }

  // Room for count more bytes at the end: where they are to be written.
  char* extend(std::size_t count) {
    if (count > m_capacity - m_size) grow(count);
    char* at = m_bytes.get() + m_size;
    m_size += count;
    return at;
  }
  void append(const char* bytes, std::size_t count) {
    if (count) std::memcpy(extend(count), bytes, count);
  }
  void append(char c) { *extend(1) = c; }

 private:
  void grow(std::size_t count);

  std::unique_ptr<char[]> m_bytes;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

// Appends the formatted text to out.
void append_printf(TextBuffer& out, const char* format, va_list args);

}  // namespace objlister
