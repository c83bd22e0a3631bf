/*
 * Ends a connection in three steps: it shuts down sending, drains incoming data with poll and
 * recv, then closes the socket. Time and byte limits cover the whole drain, so a client that keeps
 * sending cannot hold the thread.
 */
#include "ConnectionEnd.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace EPXRemoteProxy {

namespace {
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr size_t kDrainBytes = 1024 * 1024;
}  // namespace

void EndConnection(boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code ec;
    if (!socket.is_open()) return;
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
    const int fd = socket.native_handle();
    // Fixed once, so each poll waits only for the rest: after 400 ms, at most 600.
    const auto deadline = std::chrono::steady_clock::now() + kDrainTime;
    size_t drained = 0;
    char scratch[16384];
    while (drained < kDrainBytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        // Readiness can be spurious; a blocking recv could then wait past the deadline.
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) break;
        drained += static_cast<size_t>(n);
    }
    socket.close(ec);
}

}  // namespace EPXRemoteProxy
