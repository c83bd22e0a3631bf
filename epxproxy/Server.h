// The listening side of epxproxy: the listening socket, the accept loop and
// the body of each connection thread.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "LiveSessions.h"

namespace EPXRemoteProxy {

using ListeningSocket = boost::asio::ip::tcp::acceptor;

// Listens on all IPv4 addresses and the port (0: the system chooses) with
// address reuse and a backlog of 128. Failures throw
// boost::system::system_error: "open", "set_option", "bind" or "listen",
// then ": " and the system's message.
std::shared_ptr<ListeningSocket> OpenListeningSocket(boost::asio::io_context& io, uint16_t port);

// Accepts connections until the listening socket is closed, each on a
// detached thread of its own. Ends by throwing the accept's failure
// ("accept: ..."). A shortage of descriptors or memory does not end it: it is
// logged once ("accept: <message>; retrying") and the accept is tried again
// after a short pause. A thread that cannot be started ends only its
// connection: the failure is logged and the loop goes on.
void AcceptConnections(boost::asio::io_context& io, const std::shared_ptr<ListeningSocket>& listener,
                       LiveSessions& live);

// The body of a connection thread: a current directory of its own,
// TCP_NODELAY, the session, the end of the connection, and for the last live
// session the close of the listener.
void ServeConnection(std::shared_ptr<boost::asio::ip::tcp::socket> socket,
                     std::shared_ptr<ListeningSocket> listener, LiveSessions& live);

}  // namespace EPXRemoteProxy
