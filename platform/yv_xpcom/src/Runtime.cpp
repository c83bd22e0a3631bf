// The runtime's C entry points.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ComponentManager.h"
#include "yv_xpcom/Standin.h"
#include "yv_xpcom/XpcomRuntime.h"

namespace {

std::string PointerText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

}  // namespace

extern "C" nsresult YV_DV_NS_GetComponentManager(nsIComponentManager** result) {
    if (!result) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    // The out-pointer is already null here, so a failure injected for this call leaves the caller
    // with null instead of a stale pointer.
    const nsresult rv = yv_xpcom::standin::EnterCall("GetComponentManager");
    if (NS_FAILED(rv)) return rv;
    auto& manager = yv_xpcom::ComponentManager::Instance();
    // This reference belongs to the caller, who must release it.
    manager.AddRef();
    *result = &manager;
    // Returns rv, not NS_OK, because YV_XPCOM_SUCCESS can ask for a nonzero success code.
    return rv;
}

extern "C" char* YV_DV_NS_StrDup(const char* text) {
    if (!text) return nullptr;
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (!copy) return nullptr;
    std::memcpy(copy, text, size);
    // The id is the copy's address, which pairs this event with the matching "text freed" event.
    yv_xpcom::standin::RecordEvent("text handed out", {{"id", PointerText(copy)}, {"text", text}});
    return copy;
}

extern "C" void YV_DV_NS_Free(void* p) {
    if (!p) return;
    yv_xpcom::standin::RecordEvent("text freed", {{"id", PointerText(p)}});
    std::free(p);
}
