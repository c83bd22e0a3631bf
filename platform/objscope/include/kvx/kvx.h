// The object-file reader interface, current generation: 64-bit addresses.
#pragma once

#include "kvx/kvx_common.h"

namespace kvx {
typedef Debugger::Address address_type;
typedef unsigned long size_type;
#include "kvx/kvx_api.inc"
}  // namespace kvx

// The API version of the current generation (the legacy generation has no
// such export).  Setting OBJSCOPE_API_VERSION=0 makes this library answer 0
// and hand out legacy-generation objects.
extern "C" std::uint32_t GetKVXAPIVersionNumber(void);

// Call trace of the reader: one line per API call, appended to `path`
// (null stops it).  The setting OBJSCOPE_TRACE names the file at start.
extern "C" void objscope_set_trace_file(const char* path);
