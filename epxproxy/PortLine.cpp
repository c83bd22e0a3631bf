/*
 * Hands the listening port to the starting process through plain write calls, looping until the
 * whole line is out or a call fails.
 */
#include "PortLine.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace EPXRemoteProxy {

void WritePortLine(uint16_t port) {
    const std::string line = std::to_string(port) + "\n";
    const char* next = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for the reason.
            const int error = written < 0 ? errno : EIO;
            throw std::runtime_error("port line: " + std::generic_category().message(error));
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace EPXRemoteProxy
