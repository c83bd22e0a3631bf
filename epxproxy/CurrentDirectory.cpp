#include "CurrentDirectory.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace EPXRemoteProxy {

std::mutex CurrentDirectoryLock;

namespace {

// Whether the calling thread has a current directory of its own.
thread_local bool ownCurrentDirectory = false;

// getcwd with a buffer of the size the path needs (the caller holds the lock).
std::string ReadCurrentDirectory() {
    std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
    return path ? std::string(path.get()) : std::string();
}

// The result of a change is not examined by the callers: a failed change
// leaves the process in the directory it had.
bool ChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

}  // namespace

bool UseOwnCurrentDirectory() {
    if (!ownCurrentDirectory) ownCurrentDirectory = ::unshare(CLONE_FS) == 0;
    return ownCurrentDirectory;
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& directory)
    : lock_(CurrentDirectoryLock, std::defer_lock), directory_(directory) {
    if (!ownCurrentDirectory) lock_.lock();
    previous_ = ReadCurrentDirectory();
    previousFd_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ChangeDirectory(directory_);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
    const bool back = previousFd_ >= 0 && ::fchdir(previousFd_) == 0;
    if (!back && !previous_.empty()) ChangeDirectory(previous_);
    if (previousFd_ >= 0) ::close(previousFd_);
}

std::string QueryCurrentDirectory() {
    std::lock_guard<std::mutex> lock(CurrentDirectoryLock);
    return ReadCurrentDirectory();
}

}  // namespace EPXRemoteProxy
