// The end of a connection after its session.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace EPXRemoteProxy {

// Sends the end of the stream, then reads and drops what the client still
// sends (until its end, for at most a second and a megabyte) before the
// socket is closed. Closing with unread input would reset the connection,
// and a reset can destroy the error reply that was just sent before the
// client has read it.
void EndConnection(boost::asio::ip::tcp::socket& socket);

}  // namespace EPXRemoteProxy
