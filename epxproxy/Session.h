// One client connection of the proxy, from the handshake to its end.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace EPXRemoteProxy {

// Runs the session on the connected socket (not owned) and returns when it
// has ended:
//   handshake   the first message names the driver library; the reply is an
//               empty string once it is loaded
//   requests    a 2-byte function id and its fields; ids above 70 fail with
//               "unknown function id"
//   the end     every session ends through one failure (usually "read: End
//               of file" when the client closes): the driver library is
//               closed, the failure's text is appended to the reply being
//               built and sent, and logged as "Exception in thread: %s".
// No failure leaves it.
void RunSession(boost::asio::ip::tcp::socket& socket);

}  // namespace EPXRemoteProxy
