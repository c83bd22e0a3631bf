// Owner of one dynamic-loader handle, and the lookup of a loaded object's path.
// Every loader call goes through the traced calls, so each open, lookup and
// close shows in the log.
#pragma once

#include <string>

namespace EPXRemoteProxy {

class SharedLibrary {
public:
    // Not open.
    SharedLibrary() = default;
    // Opens at once with these flags (0 means lazy binding), even an empty path.
    SharedLibrary(const char* path, int flags);
    SharedLibrary(const std::string& path, int flags);
    // An empty path leaves the object not open without any loader call; any
    // other path is opened with lazy binding.
    explicit SharedLibrary(const std::string& path);
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    SharedLibrary& Swap(SharedLibrary& other) noexcept;
    // Closes an open handle; does nothing when not open.
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // The loader's handle: the same for every open of one loaded copy.
    const void* NativeHandle() const { return handle_; }
    // One lookup of the name as given.
    void* FindSymbol(const char* name) const;
    void* FindSymbol(const std::string& name) const { return FindSymbol(name.c_str()); }
    // Null when not open (no lookup); else the name, then "_" + name.
    void* GetSymbol(const char* name) const;
    void* GetSymbol(const std::string& name) const { return GetSymbol(name.c_str()); }

private:
    void* handle_ = nullptr;
};

// The path of the loaded object (program or library) whose path contains the
// needle; when several do, the one loaded last. Empty when none does.
std::string FindLoadedModule(const char* needle);

}  // namespace EPXRemoteProxy
