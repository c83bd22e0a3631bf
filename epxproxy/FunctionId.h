// The 71 function ids of the protocol: rows 0 and 1 are answered by the proxy
// itself, rows 2 to 70 are the driver's entry points in ASCII order of their
// names (the table of EpxDriver.h).
#pragma once

#include <cstdint>

#include "EpxDriver.h"

namespace EPXRemoteProxy {

enum FunctionId : uint16_t {
    GetValidFunctionsId = 0,
    VerifyMissingId = 1,
#define EPX_FUNCTION_ID(id, name, result, params) name##_ID = id,
    EPX_ENTRY_POINTS(EPX_FUNCTION_ID)
#undef EPX_FUNCTION_ID
};

constexpr int kFunctionCount = 71;

// The name each row is looked up under in the driver library, by id.
extern const char* const kFunctionNames[kFunctionCount];

}  // namespace EPXRemoteProxy
