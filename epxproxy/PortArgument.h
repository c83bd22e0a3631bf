// The optional port argument of epxproxy.
#pragma once

#include <cstdint>

namespace EPXRemoteProxy {

// The text of a port argument that is not a 16-bit decimal number.
extern const char* const kBadPortText;

// The first argument as a port: 0 (the system chooses) when there is none.
// The whole argument must be one optional '+' or '-' and one or more decimal
// digits, at most 65535; a '-' gives the value's negation modulo 65536, so
// "-1" is 65535. Anything else throws std::runtime_error(kBadPortText).
uint16_t ParsePort(int argc, const char* const* argv);

}  // namespace EPXRemoteProxy
