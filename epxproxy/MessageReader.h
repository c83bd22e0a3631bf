// Receives the length-framed requests of one client connection.
//
// Each message is a 4-byte little-endian payload length and the payload.
// Receive() reads the next one and puts the decoding cursor at its start; the
// getters of RequestDecoder then take its fields in order:
//
//   MessageReader reader(socket);
//   reader.Receive();
//   char* path = reader.GetString();
//   ...
//   reader.Receive();   // throws "Failed to fetch all arguments from previous
//                       // call" if the previous payload was not used up
//
// Failures (all thrown, nothing is returned as an error):
//   "Failed to fetch all arguments from previous call"   nothing is read then
//   "read: <system message>"      "read: End of file" when the peer closed
//   a length above kMaxPayloadBytes (WireLimits.h)       the payload is not read
// The payload buffer grows only as bytes actually arrive, so a peer that
// announces a large message commits no memory it does not send.
// The socket is not owned; one reader per connection, used by one thread.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "RequestDecoder.h"

namespace EPXRemoteProxy {

class MessageReader : public RequestDecoder {
public:
    explicit MessageReader(boost::asio::ip::tcp::socket& socket) : socket_(socket) {}

    void Receive();

private:
    void ReadExactly(char* into, size_t count);

    boost::asio::ip::tcp::socket& socket_;
};

}  // namespace EPXRemoteProxy
