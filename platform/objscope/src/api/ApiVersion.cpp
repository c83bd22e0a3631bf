/*
 * Turns an environment setting into the API version the library reports, and exports that answer
 * under a C name except in the legacy-only build.
 */
#include "api/ApiVersion.h"

#include <cstdlib>

#include "kvx/kvx.h"
#include "trace/CallTrace.h"

namespace objscope {

std::uint32_t reported_api_version() {
#ifdef OBJSCOPE_LEGACY_ONLY
  return 0;
#else
  const char* setting = std::getenv("OBJSCOPE_API_VERSION");
  if (!setting || !*setting) return kCurrentApiVersion;
  char* end = nullptr;
  unsigned long value = std::strtoul(setting, &end, 10);
  // Trailing characters or a value beyond 32 bits give the current version: "0" answers 0, "2x"
  // answers 3.
  return *end == '\0' && value <= 0xffffffffUL ? static_cast<std::uint32_t>(value) : kCurrentApiVersion;
#endif
}

}  // namespace objscope

#ifndef OBJSCOPE_LEGACY_ONLY
extern "C" __attribute__((visibility("default"))) std::uint32_t GetKVXAPIVersionNumber(void) {
  ::objscope::trace::Tracer("", "", "GetKVXAPIVersionNumber")();
  return objscope::reported_api_version();
}
#endif
