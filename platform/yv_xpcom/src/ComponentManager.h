// The process's component manager: knows each component by its contract
// identifier, loads the library that holds it on first use and asks that
// library's factory for the object.
#pragma once

#include <atomic>
#include <string_view>

#include "yv_xpcom/nsIComponentManager.h"

namespace yv_xpcom {

// Where a component lives: its library (found beside the runtime) and the
// C factory the library exports:
//   nsresult <factory>(const nsIID& iid, void** result)
struct ComponentRegistration {
    std::string_view contractId;
    const char* library;
    const char* factory;
};

class ComponentManager final : public nsIComponentManager {
public:
    // The one manager of the process; it lives until the process ends.
    static ComponentManager& Instance();

    nsresult QueryInterface(const nsIID& iid, void** result) override;
    PRUint32 AddRef() override;
    PRUint32 Release() override;
    nsresult CreateInstanceByContractID(const char* contractId, nsISupports* outer,
                                        const nsIID& iid, void** result) override;

private:
    ComponentManager() = default;

    std::atomic<PRUint32> m_count{0};
};

}  // namespace yv_xpcom
