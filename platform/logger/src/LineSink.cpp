/*
 * Sends each finished line to a descriptor chosen once, at construction; a path that can't be
 * opened leaves a sink that drops its lines and does not fall back to standard error.
 */
#include "LineSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Logging {

LineSink::LineSink(const std::string& path) : fd_(STDERR_FILENO), owned_(false) {
    if (path.empty()) return;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        fd_ = fd;
        owned_ = true;
    } else {
        fd_ = -1;
    }
}

LineSink::~LineSink() {
    if (owned_) ::close(fd_);
}

void LineSink::Write(const std::string& line) {
    if (fd_ < 0) return;
    std::string buffer;
    buffer.reserve(line.size() + 1);
    buffer.append(line).push_back('\n');
    std::lock_guard<std::mutex> lock(mutex_);
    const char* p = buffer.data();
    size_t left = buffer.size();
    // write may accept only part of the buffer, so p and left move on by n until nothing remains,
    // with the lock held throughout.
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace Logging
