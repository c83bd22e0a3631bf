// The component library's factory, called by the component manager.
#include "DebugEngine.h"

extern "C" __attribute__((visibility("default"))) nsresult DV_CreateDebugger(const nsIID& iid,
                                                                             void** result) {
    if (!result) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    auto* engine = new dvdebugger::DebugEngine();
    engine->AddRef();
    const nsresult rv = engine->QueryInterface(iid, result);
    engine->Release();  // the caller's reference, if any, keeps it
    return rv;
}
