// The request and reply layout of every function id: which fields follow the
// id, how they and the proxy's own out values reach the facade in the
// driver's order, and which fields make up the reply.
#pragma once

#include <cstdint>
#include <vector>

#include "EpxDriver.h"
#include "FunctionId.h"

namespace EPXRemoteProxy {

class EPXFunctions;
class MessageReader;
class MessageWriter;

// Out arrays a session keeps from one request to the next, so that a run of
// memory calls does not allocate for each of them. Zero-filled for each use.
struct RequestBuffers {
    std::vector<int32_t> words;
    std::vector<MemoryStatus> statuses;

    // Gives large arrays back after their request.
    void Trim();
};

// One request being served: its fields are taken from `in` after the id,
// the reply is appended to `out` (the session sends it).
struct Request {
    MessageReader& in;
    MessageWriter& out;
    EPXFunctions& driver;
    RequestBuffers& buffers;
};

using RequestHandler = void (*)(Request&);

// Indexed by function id, 0 to 70.
extern const RequestHandler kRequestHandlers[kFunctionCount];

}  // namespace EPXRemoteProxy
