// Sends the replies of one client connection.
//
// A reply is built with the Put... appenders of ReplyEncoder and leaves with
// one Send(), which writes the payload length into the slot in front and
// writes length and payload, out arrays included, in one gathered write:
//
//   MessageWriter writer(socket);
//   writer.PutString("");
//   writer.Send();               // the 5 bytes 01 00 00 00 00
//
// A Send that fails throws "write: <system message>" and keeps the buffer as
// it was, so what is appended next (the session's error text) follows the
// unsent reply. A write to a peer that has gone raises no SIGPIPE.
// The socket is not owned; one writer per connection, used by one thread.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "ReplyEncoder.h"

namespace EPXRemoteProxy {

class MessageWriter : public ReplyEncoder {
public:
    explicit MessageWriter(boost::asio::ip::tcp::socket& socket) : socket_(socket) {}

    void Send();

private:
    boost::asio::ip::tcp::socket& socket_;
};

}  // namespace EPXRemoteProxy
