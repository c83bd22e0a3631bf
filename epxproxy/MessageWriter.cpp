/*
 * Sends a finished reply over the client's socket as one gathered write, repeated until the last
 * byte is out. Send patches the length into the buffer first, then collects pointers to the
 * pieces, and restarts the encoder only once WriteAll has returned.
 */
#include "MessageWriter.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

#include "WireIoError.h"

namespace EPXRemoteProxy {

namespace {

[[noreturn]] void ThrowWriteError(int error) {
    throw WireIoError("write", boost::system::error_code(error, boost::system::system_category()));
}

// Writes every byte of the pieces, in as few system calls as the socket
// takes them. MSG_NOSIGNAL: a closed peer gives EPIPE, not a signal.
void WriteAll(int fd, iovec* pieces, size_t count) {
    while (count > 0) {
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = count;
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A non-blocking socket with a full send buffer waits here without a time limit,
                // rather than spinning on sendmsg.
                pollfd writable{fd, POLLOUT, 0};
                if (::poll(&writable, 1, -1) < 0 && errno != EINTR) ThrowWriteError(errno);
                continue;
            }
            ThrowWriteError(errno);
        }
        auto left = static_cast<size_t>(sent);
        // Drops the pieces sent whole and trims the next: 7 bytes sent of pieces of 5, 1 and 8
        // leave one piece of 7.
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
}

}  // namespace

void MessageWriter::Send() {
    FillLengthSlot();
    iovec pieces[kMaxPieces];
    size_t count = 0;
    ForEachPiece([&](const char* data, size_t size) {
        pieces[count++] = iovec{const_cast<char*>(data), size};
    });
    WriteAll(socket_.native_handle(), pieces, count);
    Restart();
}

}  // namespace EPXRemoteProxy
