// Where finished log lines go: one file opened for appending, or standard
// error. One write per line under a lock, so lines from many threads never
// interleave.
#pragma once

#include <mutex>
#include <string>

namespace Logging {

class LineSink {
public:
    // An empty path writes to standard error.
    explicit LineSink(const std::string& path);
    ~LineSink();
    LineSink(const LineSink&) = delete;
    LineSink& operator=(const LineSink&) = delete;

    // Writes the line and a newline. Failures are not reported: logging must
    // never disturb the program it serves.
    void Write(const std::string& line);

private:
    std::mutex mutex_;
    int fd_;
    bool owned_;
};

}  // namespace Logging
