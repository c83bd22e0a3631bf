#include "ComponentManager.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#include "yv_xpcom/Standin.h"

namespace yv_xpcom {
namespace {

using Factory = nsresult (*)(const nsIID&, void**);

const ComponentRegistration kComponents[] = {
    {"@yv/dravik-debugger;1", "libdvdebugger.so", "DV_CreateDebugger"},
};

// Matches the whole identifier, including the ";1" suffix. The result points into the static
// table, so it stays valid and is not freed.
const ComponentRegistration* FindComponent(std::string_view contractId) {
    for (const auto& component : kComponents) {
        if (component.contractId == contractId) return &component;
    }
    return nullptr;
}

// The folder the runtime was loaded from: component libraries lie beside
// it. (Searching by bare name would depend on who calls the loader, which
// changes under interposing tools.)
std::string RuntimeDirectory() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&RuntimeDirectory), &info) || !info.dli_fname) return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    // "/opt/app/librt.so" gives "/opt/app"; a library in the root gives "", which still forms a
    // correct path once the caller adds "/".
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Loads a component library once. Libraries stay loaded for the life of
// the process: objects made by them may be released at any time.
Factory LoadFactory(const ComponentRegistration& component, std::string& error) {
    static std::mutex mutex;
    static std::map<std::string, Factory> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = loaded.find(component.library);
    if (found != loaded.end()) return found->second;
    const std::string path = RuntimeDirectory() + "/" + component.library;
    // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL keeps
    // the library's symbols from resolving references in libraries loaded afterwards.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = ::dlerror();
        return nullptr;
    }
    auto factory = reinterpret_cast<Factory>(::dlsym(handle, component.factory));
    if (!factory) {
        error = std::string(component.library) + " exports no " + component.factory;
        ::dlclose(handle);
        return nullptr;
    }
    // Only successes are cached, so a failed load is tried again on the next request.
    loaded.emplace(component.library, factory);
    return factory;
}

}  // namespace

ComponentManager& ComponentManager::Instance() {
    // Never deleted, so references released during process exit still reach a live object.
    static ComponentManager* manager = new ComponentManager();
    return *manager;
}

nsresult ComponentManager::QueryInterface(const nsIID& iid, void** result) {
    if (!result) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    if (!iid.Equals(NS_GET_IID(nsIComponentManager)) && !iid.Equals(NS_GET_IID(nsISupports))) {
        return NS_ERROR_NO_INTERFACE;
    }
    AddRef();
    *result = static_cast<nsIComponentManager*>(this);
    return NS_OK;
}

PRUint32 ComponentManager::AddRef() { return m_count.fetch_add(1) + 1; }

PRUint32 ComponentManager::Release() {
    const PRUint32 left = m_count.fetch_sub(1) - 1;
    // Zero is only recorded: the manager survives, and its count can rise again.
    if (left == 0) standin::RecordEvent("ComponentManager released");
    return left;
}

nsresult ComponentManager::CreateInstanceByContractID(const char* contractId, nsISupports* outer,
                                                      const nsIID& iid, void** result) {
    if (!result) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    // Runs before the argument checks, so a call with a null contract is recorded too.
    const nsresult rv = standin::EnterCall("CreateInstanceByContractID",
                                           {{"contract", contractId ? contractId : ""}});
    if (NS_FAILED(rv)) return rv;
    if (!contractId) return NS_ERROR_NULL_POINTER;
    if (outer) return NS_ERROR_NO_AGGREGATION;
    const ComponentRegistration* component = FindComponent(contractId);
    if (!component) return NS_ERROR_FACTORY_NOT_REGISTERED;
    std::string error;
    const Factory factory = LoadFactory(*component, error);
    if (!factory) {
        standin::RecordEvent("component load failed", {{"error", error}});
        return NS_ERROR_FACTORY_NOT_REGISTERED;
    }
    // Callers must test the pointer as well as the result, since *result stays null here.
    if (standin::SettingOn("YV_XPCOM_NO_ENGINE")) return rv;  // success that creates nothing
    const nsresult created = factory(iid, result);
    // A factory failure wins; otherwise the configured success code replaces the factory's, so
    // with YV_XPCOM_SUCCESS=1 a factory returning 0 yields 1.
    return NS_FAILED(created) ? created : rv;
}

}  // namespace yv_xpcom
