// The installation root and the rewriting of client paths onto it.
//
// Clients name files in their own installation with the marker directory
// "hly_base", possibly with backslashes. Such a path is rewritten to this
// installation: everything up to and including the marker (and the one
// character after it) is replaced by the local root, and every backslash
// becomes a slash. The root is found from where the loaded logging library
// lies (<root>Dravik/bin/libyv_logger.so), the file-system utility library
// being the fallback.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace EPXRemoteProxy {

// The canonical path of the loaded library lib<name>.so ("" when none is
// loaded; the last one loaded wins). Throws boost::filesystem::filesystem_error
// when the path cannot be made canonical.
std::string GetLoadedLibraryPath(const std::string& name);

// The path up to and including its third "/" from the end. With fewer than
// three: up to the first "/" ("/lib/x.so" gives "/", "x" gives "").
std::string CutAfterThirdSlashFromEnd(const std::string& path);

// The root from the location of the logging library (or the fallback); seeds
// the install directory with the root's grandparent when that is still empty.
// The lookup can be replaced, for tests.
class InstallDirectoryStore;
using LibraryPathLookup = std::function<std::string(const std::string& name)>;
std::string ComputeInstallRoot();
std::string ComputeInstallRoot(const LibraryPathLookup& lookup, InstallDirectoryStore& directory);

// The root, computed once at the first call (a failure is thrown and the next
// call tries again).
const std::string& GetInstallRoot();
std::string GetBaseDirectory(const std::string& root);

// A set-once directory text, safe to use from several threads.
class InstallDirectoryStore {
public:
    // Throws std::logic_error "Install directory is already set" when set.
    // Otherwise keeps the text with a "/" appended unless it ends in one.
    void Set(const std::string& directory);
    // Keeps the text as it is unless a directory is set already.
    void SeedIfEmpty(const std::string& directory);
    std::string Get() const;

private:
    mutable std::mutex mutex_;
    std::string directory_;
};

// The process's install directory.
InstallDirectoryStore& ProcessInstallDirectory();
void SetInstallDirectory(const std::string& directory);
std::string GetInstallDirectory();

// The rewritten path, on the process's root (computed when the path holds
// the marker) or on the given one. A path without the marker is unchanged.
std::string ExpandInstallPath(const std::string& path);
std::string ExpandInstallPath(const std::string& path, const std::string& root);

// Gives the owner of a path buffer the chance to replace it with one of at
// least `size` bytes; returns the new buffer, or null when it cannot.
using PathBufferGrower = std::function<char*(int32_t size)>;

// Rewrites the text in `buffer` (up to its first zero byte, at most `size`
// bytes) in place. A rewritten path is never cut: when it does not fit in
// size - 1 characters and a zero byte, `grow` is asked for a larger buffer,
// and `buffer` and `size` are updated to it; without one, std::length_error
// is thrown and the buffer is left unchanged. A null buffer or a size of 0 or
// less is left alone, and so is a text that the rewriting does not change.
void ExpandPathInPlace(char*& buffer, int32_t& size, const PathBufferGrower& grow);
void ExpandPathInPlace(char* buffer, int32_t size);

// The installation's well-known directories; the first call fixes each text
// for the rest of the process (later roots are ignored).
std::string GetCommonBinDirectory(const std::string& root);
std::string GetJtagcoreDirectory(const std::string& root);
std::string GetTargetDbDirectory(const std::string& root);
std::string GetProbePortDirectory(const std::string& root);
std::string GetAnalysisBinDirectory(const std::string& root);
std::string GetEclipseDirectory(const std::string& root);
std::string GetDravikDirectory(const std::string& root);
std::string GetDravikBinDirectory(const std::string& root);
std::string GetComponentsDirectory(const std::string& root);
std::string GetDriversDirectory(const std::string& root);
std::string GetPropertyDbDirectory(const std::string& root);
std::string GetSchemasDirectory(const std::string& root);
std::string GetScriptsDirectory(const std::string& root);

}  // namespace EPXRemoteProxy
