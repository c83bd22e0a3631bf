#include "DumpContext.h"

#include <cstdarg>
#include <cstdio>

#include "PlainFormat.h"

namespace objlister {

int DumpContext::dump_printf(const char* format, ...) {
  if (options.quiet) return 0;
  va_list args;
  va_start(args, format);
  plain_vprintf(stdout, format, args);
  va_end(args);
  return 0;
}

void DumpContext::direct_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  plain_vprintf(stdout, format, args);
  va_end(args);
}

}  // namespace objlister
