#include "MessageWriter.h"

#include <boost/asio/write.hpp>

#include "WireIoError.h"

namespace EPXRemoteProxy {

void MessageWriter::Send() {
    FillLengthSlot();
    boost::system::error_code error;
    // Asio sends with MSG_NOSIGNAL on Linux: a closed peer gives EPIPE, not a signal.
    boost::asio::write(socket_, boost::asio::buffer(buffer_), error);
    if (error) throw WireIoError("write", error);
    Restart();
}

}  // namespace EPXRemoteProxy
