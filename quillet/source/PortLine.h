// Standard output carries one line, the port line, and the starter learns
// the port from it alone.
#pragma once

#include <cstdint>

namespace Quillet {

// When standard output is closed, keeps its descriptor taken (by a file
// open for reading only) so that no socket or file the engine opens lands
// there and receives the port line: writing the line then fails.
void HoldClosedStandardOutput();

// Writes "{ "port" : N }" and a line end to standard output and flushes it.
// A line that cannot be written or flushed throws std::runtime_error, as a
// failed call does.
void WritePortLine(std::uint16_t port);

}  // namespace Quillet
