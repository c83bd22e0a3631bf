/*
 * Derives the installation root from the path of a library already loaded in the process and
 * rewrites paths that contain the marker folder onto that root. The module's path is made
 * canonical, cut back to the root and cached by GetInstallRoot, on which the path expansion
 * builds. That first computation also seeds the mutex-guarded, process-wide install directory if
 * it is still empty. SetInstallDirectory therefore has to run before it, since Set throws once a
 * directory is stored.
 */
#include "InstallPaths.h"

#include <boost/filesystem.hpp>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <stdexcept>

#include "SharedLibrary.h"

namespace EPXRemoteProxy {

namespace {

const char kMarker[] = "hly_base";

// No slash is put between base and the first name, so base must bring its own; the result ends in
// one and can serve as the next base.
std::string Join(const std::string& base, std::initializer_list<const char*> names) {
    std::string path = base;
    for (const char* name : names) path.append(name).append("/");
    return path;
}

}  // namespace

std::string GetLoadedLibraryPath(const std::string& name) {
    const std::string path = FindLoadedModule(("lib" + name + ".so").c_str());
    if (path.empty()) return path;
    // Symbolic links are resolved because the root is found by counting folders up from the real
    // file; canonical throws if that file no longer exists.
    return boost::filesystem::canonical(path, boost::filesystem::current_path()).string();
}

// Keeps everything up to and including the third slash from the end:
// "/opt/s/hly_base/common/bin/libx.so" gives "/opt/s/hly_base/". With fewer slashes it cuts at the
// earliest one, and with none it returns an empty text.
std::string CutAfterThirdSlashFromEnd(const std::string& path) {
    std::string::size_type position = path.rfind('/');
    if (position == std::string::npos) return "";
    for (int i = 0; i < 2 && position > 0; ++i) {
        const std::string::size_type earlier = path.rfind('/', position - 1);
        if (earlier == std::string::npos) break;
        position = earlier;
    }
    return path.substr(0, position + 1);
}

std::string ComputeInstallRoot(const LibraryPathLookup& lookup, InstallDirectoryStore& directory) {
    std::string path = lookup("yv_logger");
    if (path.empty()) path = lookup("pathwise");
    const std::string root = CutAfterThirdSlashFromEnd(path);
    // The root ends in a slash that counts as the first of the three, so this cut climbs two
    // folders: "/opt/s/hly_base/" gives "/opt/".
    directory.SeedIfEmpty(CutAfterThirdSlashFromEnd(root));
    return root;
}

std::string ComputeInstallRoot() { return ComputeInstallRoot(GetLoadedLibraryPath, ProcessInstallDirectory()); }

const std::string& GetInstallRoot() {
    static const std::string root = ComputeInstallRoot();
    return root;
}

std::string GetBaseDirectory(const std::string& root) { return root; }

void InstallDirectoryStore::Set(const std::string& directory) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!directory_.empty()) throw std::logic_error("Install directory is already set");
    directory_ = directory;
    // An empty argument is stored as "/", so the store is not empty after Set and a second Set
    // throws.
    if (directory_.empty() || directory_.back() != '/') directory_ += '/';
}

void InstallDirectoryStore::SeedIfEmpty(const std::string& directory) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (directory_.empty()) directory_ = directory;
}

std::string InstallDirectoryStore::Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return directory_;
}

InstallDirectoryStore& ProcessInstallDirectory() {
    static InstallDirectoryStore store;
    return store;
}

void SetInstallDirectory(const std::string& directory) { ProcessInstallDirectory().Set(directory); }

std::string GetInstallDirectory() { return ProcessInstallDirectory().Get(); }

std::string ExpandInstallPath(const std::string& path, const std::string& root) {
    const std::string::size_type marker = path.find(kMarker);
    if (marker == std::string::npos) return path;
    // The marker goes, and with it the one character after it, whatever it is.
    const std::string::size_type rest = marker + std::strlen(kMarker) + 1;
    // The marker may end the path, which puts rest one past its size, where substr would throw.
    // With root "/opt/s/", "C:\Suite\hly_base\drivers\x.so" becomes "/opt/s/drivers/x.so";
    // whatever stood before the marker is dropped.
    std::string expanded = GetBaseDirectory(root) + (rest < path.size() ? path.substr(rest) : std::string());
    for (char& c : expanded) {
        if (c == '\\') c = '/';
    }
    return expanded;
}

std::string ExpandInstallPath(const std::string& path) {
    if (path.find(kMarker) == std::string::npos) return path;
    return ExpandInstallPath(path, GetInstallRoot());
}

void ExpandPathInPlace(char*& buffer, int32_t& size, const PathBufferGrower& grow) {
    if (buffer == nullptr || size <= 0) return;
    const std::string text(buffer, strnlen(buffer, static_cast<size_t>(size)));
    const std::string expanded = ExpandInstallPath(text);
    if (expanded == text) return;
    // Equality counts as too small because of the terminator: 20 characters need a size of 21.
    if (expanded.size() >= static_cast<size_t>(size)) {
        if (expanded.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()) || !grow) {
            throw std::length_error("Expanded path does not fit its buffer: " + expanded);
        }
        const auto needed = static_cast<int32_t>(expanded.size() + 1);
        char* larger = grow(needed);
        if (larger == nullptr) throw std::length_error("Expanded path does not fit its buffer: " + expanded);
        // The old contents need not survive grow, since text holds a copy; the caller's pointer
        // and size change only after it has succeeded.
        buffer = larger;
        size = needed;
    }
    std::memcpy(buffer, expanded.c_str(), expanded.size() + 1);
}

void ExpandPathInPlace(char* buffer, int32_t size) { ExpandPathInPlace(buffer, size, PathBufferGrower()); }

// Each getter keeps the text built at its first call.
#define EPX_INSTALL_DIRECTORY_GETTER(getter, base, ...)   \
    std::string getter(const std::string& root) {         \
        static const std::string path = Join(base, {__VA_ARGS__}); \
        return path;                                      \
    }

// A later call with a different root still returns the first path; getters based on
// GetDravikDirectory inherit its first root too.
EPX_INSTALL_DIRECTORY_GETTER(GetCommonBinDirectory, root, "common", "bin")
EPX_INSTALL_DIRECTORY_GETTER(GetJtagcoreDirectory, root, "common", "jtagcore")
EPX_INSTALL_DIRECTORY_GETTER(GetTargetDbDirectory, root, "common", "targetdb")
EPX_INSTALL_DIRECTORY_GETTER(GetProbePortDirectory, root, "emulation", "probeport")
EPX_INSTALL_DIRECTORY_GETTER(GetAnalysisBinDirectory, root, "emulation", "analysis", "bin")
EPX_INSTALL_DIRECTORY_GETTER(GetEclipseDirectory, root, "..", "eclipse")
EPX_INSTALL_DIRECTORY_GETTER(GetDravikDirectory, root, "Dravik")
EPX_INSTALL_DIRECTORY_GETTER(GetDravikBinDirectory, GetDravikDirectory(root), "bin")
EPX_INSTALL_DIRECTORY_GETTER(GetComponentsDirectory, GetDravikDirectory(root), "components")
EPX_INSTALL_DIRECTORY_GETTER(GetDriversDirectory, GetDravikDirectory(root), "drivers")
EPX_INSTALL_DIRECTORY_GETTER(GetPropertyDbDirectory, GetDravikDirectory(root), "propertyDB")
EPX_INSTALL_DIRECTORY_GETTER(GetSchemasDirectory, GetDravikDirectory(root), "schemas")
EPX_INSTALL_DIRECTORY_GETTER(GetScriptsDirectory, GetDravikDirectory(root), "scripts")

#undef EPX_INSTALL_DIRECTORY_GETTER

}  // namespace EPXRemoteProxy
