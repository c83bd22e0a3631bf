#include "FunctionId.h"

namespace EPXRemoteProxy {

const char* const kFunctionNames[kFunctionCount] = {
    "GetValidFunctions",
    "VerifyMissing",
#define EPX_FUNCTION_NAME(id, name, result, params) #name,
    EPX_ENTRY_POINTS(EPX_FUNCTION_NAME)
#undef EPX_FUNCTION_NAME
};

namespace {

// The names above are in table order only if the entry points stand in id
// order, one per row from 2 to 70.
#define EPX_ROW_ID(id, name, result, params) id,
constexpr int kRowIds[] = {EPX_ENTRY_POINTS(EPX_ROW_ID)};
#undef EPX_ROW_ID

constexpr bool RowsInIdOrder() {
    for (int i = 0; i < kEpxEntryPointCount; ++i)
        if (kRowIds[i] != kEpxFirstEntryPointId + i) return false;
    return sizeof(kRowIds) / sizeof(kRowIds[0]) == kEpxEntryPointCount &&
           kEpxLastEntryPointId == kFunctionCount - 1;
}
static_assert(RowsInIdOrder(), "entry points out of id order");

}  // namespace

}  // namespace EPXRemoteProxy
