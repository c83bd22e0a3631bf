// The request and reply layout of every function id: which fields follow the
// id, how they and the proxy's own out values reach the facade in the
// driver's order, and which fields make up the reply.
#pragma once

#include <cstdint>

#include "EpxDriver.h"
#include "FunctionId.h"

namespace EPXRemoteProxy {

class EPXFunctions;
class MessageReader;
class MessageWriter;

// One request being served: its fields are taken from `in` after the id,
// the reply is appended to `out` (the session sends it). Out arrays are
// rooms of the reply (ReplyEncoder::ReserveArray).
struct Request {
    MessageReader& in;
    MessageWriter& out;
    EPXFunctions& driver;
};

using RequestHandler = void (*)(Request&);

// Indexed by function id, 0 to 70.
extern const RequestHandler kRequestHandlers[kFunctionCount];

}  // namespace EPXRemoteProxy
