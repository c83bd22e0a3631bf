// The API generation this library answers with.
#pragma once

#include <cstdint>

namespace objscope {

// The version of the current generation.
constexpr std::uint32_t kCurrentApiVersion = 3;

// The version reported now: OBJSCOPE_API_VERSION when it holds a decimal
// number (read on every call, so tests may change it), else the current
// one.  Version 0 makes readers hand out legacy-generation objects.  The
// legacy-only build of the library always answers 0.
std::uint32_t reported_api_version();

}  // namespace objscope
