// The one line by which epxproxy tells its starter the port it listens on.
#pragma once

#include <cstdint>

namespace EPXRemoteProxy {

// Writes the port in decimal and a newline to standard output, unbuffered,
// so that the line is out when this returns. A line that cannot be written
// whole (a closed pipe, a full device) throws std::runtime_error
// "port line: <system message>": nobody could learn the port.
void WritePortLine(uint16_t port);

}  // namespace EPXRemoteProxy
