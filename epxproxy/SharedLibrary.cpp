/*
 * Owns one loader handle and makes sure it is closed once: moves and Close leave null behind, and
 * a null handle is never closed. Also searches the names of the loaded objects for a piece of
 * text.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <utility>

#include "TracedDl.h"

namespace EPXRemoteProxy {

SharedLibrary::SharedLibrary(const char* path, int flags) : handle_(TracedDlopen(path, flags)) {}

SharedLibrary::SharedLibrary(const std::string& path, int flags) : SharedLibrary(path.c_str(), flags) {}

SharedLibrary::SharedLibrary(const std::string& path) {
    if (path.empty()) return;
    // Opened into a temporary and swapped in, so a failure leaves nothing open.
    SharedLibrary opened(path.c_str(), RTLD_LAZY);
    // The temporary leaves with this object's null handle, so its destructor closes nothing.
    Swap(opened);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    // Without this test a self-move would close the handle and then keep null.
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SharedLibrary::~SharedLibrary() { Close(); }

SharedLibrary& SharedLibrary::Swap(SharedLibrary& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

void SharedLibrary::Close() {
    if (handle_ == nullptr) return;
    // The member is cleared before the loader call, so a second Close or the destructor finds
    // nothing to do.
    TracedDlclose(std::exchange(handle_, nullptr));
}

void* SharedLibrary::FindSymbol(const char* name) const { return TracedDlsym(handle_, name); }

void* SharedLibrary::GetSymbol(const char* name) const {
    if (!IsOpen()) return nullptr;
    // A symbol whose address is null counts as not found and leads to the second lookup.
    if (void* address = FindSymbol(name)) return address;
    return FindSymbol(std::string("_") + name);
}

namespace {

struct LoadedModuleSearch {
    const char* needle;
    std::string result;
};

int FindLoadedModuleCallback(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<LoadedModuleSearch*>(data);
    // Objects without a name are skipped, since an empty needle would match them too.
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
    if (std::strstr(info->dlpi_name, search->needle) != nullptr) search->result = info->dlpi_name;
    return 0;  // always visit every object: the last match wins
}

}  // namespace

std::string FindLoadedModule(const char* needle) {
    // A null needle becomes the empty one, which matches every named object, so the result is the
    // last name visited.
    LoadedModuleSearch search{needle != nullptr ? needle : "", {}};
    dl_iterate_phdr(&FindLoadedModuleCallback, &search);
    return search.result;
}

}  // namespace EPXRemoteProxy
