// Switching the current directory for the lifetime of one object.
//
// A session thread first takes a current directory of its own
// (UseOwnCurrentDirectory): its switches are then seen by no other thread,
// and switches of different sessions run at the same time. A thread that
// shares the process's directory (the system refused, or it never asked)
// holds CurrentDirectoryLock from reading the previous directory until
// switching back, so such switches take turns.
#pragma once

#include <mutex>
#include <string>

namespace EPXRemoteProxy {

// Serialises the switches of threads that share the process's directory,
// and every read of it.
extern std::mutex CurrentDirectoryLock;

// Gives the calling thread a current directory of its own, a copy of the one
// it had (unshare(CLONE_FS)). False when the system refuses; the thread then
// keeps sharing the process's directory.
bool UseOwnCurrentDirectory();

class ScopedCurrentDirectory {
public:
    // Takes the lock (unless the thread has a directory of its own), saves
    // the current directory and changes to `directory`.
    // A failed change is not reported: the current directory stays as it was.
    explicit ScopedCurrentDirectory(const std::string& directory);
    // Changes back to the saved directory (also when unwinding from an
    // exception), then releases the lock if it was taken.
    ~ScopedCurrentDirectory();
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

    const std::string& Directory() const { return directory_; }
    // The directory that was current at construction ("" when it could not be read).
    const std::string& PreviousDirectory() const { return previous_; }

private:
    std::unique_lock<std::mutex> lock_;
    std::string directory_;
    std::string previous_;
    // The previous directory itself, so that the way back does not depend on
    // its name: it works for a path of any length.
    int previousFd_ = -1;
};

// The current directory, read under CurrentDirectoryLock; "" when it cannot be read.
std::string QueryCurrentDirectory();

}  // namespace EPXRemoteProxy
