// Switching the process's current directory for the lifetime of one object.
//
// The current directory belongs to the whole process, so every switch holds
// CurrentDirectoryLock from reading the previous directory until switching
// back: two sessions that initialise drivers at the same time take turns.
#pragma once

#include <mutex>
#include <string>

namespace EPXRemoteProxy {

// Serialises every switch of the current directory and every read of it.
extern std::mutex CurrentDirectoryLock;

class ScopedCurrentDirectory {
public:
    // Takes the lock, saves the current directory and changes to `directory`.
    // A failed change is not reported: the current directory stays as it was.
    explicit ScopedCurrentDirectory(const std::string& directory);
    // Changes back to the saved directory (also when unwinding from an
    // exception), then releases the lock.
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
