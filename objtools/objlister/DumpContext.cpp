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

// Each call goes to standard output whole, as one printf would write it.
void DumpContext::write_formatted(const char* format, va_list args) {
  m_text.clear();
  append_printf(m_text, format, args);
  fwrite_unlocked(m_text.data(), 1, m_text.size(), stdout);
}

}  // namespace objlister
