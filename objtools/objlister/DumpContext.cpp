/*
 * Formats text into one shared buffer and sends it to standard output when no block is open or
 * 65536 bytes have gathered. Quiet stops the gated call before it formats anything, while the
 * direct call has no such test.
 */
#include "DumpContext.h"

#include <cstdio>

namespace objlister {

int DumpContext::dump_printf(const char* format, ...) {
  if (options.quiet) return 0;
  va_list args;
  va_start(args, format);
  write_formatted(format, args);
  va_end(args);
  return 0;
}

void DumpContext::direct_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_formatted(format, args);
  va_end(args);
}

namespace {

// Gathered text goes out once it is this long.
constexpr std::size_t kWriteSize = 1 << 16;

}  // namespace

void DumpContext::write_formatted(const char* format, va_list args) {
  append_printf(m_text, format, args);
  if (m_open_blocks == 0 || m_text.size() >= kWriteSize) write_out();
}

void DumpContext::write_out() {
  if (m_text.size()) std::fwrite(m_text.data(), 1, m_text.size(), stdout);
  m_text.clear();
}

}  // namespace objlister
