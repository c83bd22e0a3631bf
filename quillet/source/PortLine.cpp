/*
 * Keeps descriptor 1 occupied and reports the port on it, throwing when the line cannot be
 * delivered; the hold has to come before other descriptors are opened.
 */
#include "PortLine.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Quillet {

void HoldClosedStandardOutput() {
    if (fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return;
    const int holder = open("/dev/null", O_RDONLY);
    // open returns the lowest free descriptor, so the holder may already be descriptor 1 and must
    // then stay open. If descriptor 0 was closed too, the holder lands there and is duplicated
    // onto 1.
    if (holder == -1 || holder == STDOUT_FILENO) return;
    dup2(holder, STDOUT_FILENO);
    close(holder);
}

void WritePortLine(std::uint16_t port) {
    errno = 0;
    if (std::printf("{ \"port\" : %u }\n", static_cast<unsigned>(port)) < 0 || std::fflush(stdout) != 0) {
        // Saved first, since the cleanup calls may change errno.
        const int error = errno;
        // What could not be written is dropped, not tried again at exit.
        __fpurge(stdout);
        std::clearerr(stdout);
        throw std::runtime_error(std::string("the port line could not be written to standard output: ") +
                                 std::strerror(error));
    }
}

}  // namespace Quillet
