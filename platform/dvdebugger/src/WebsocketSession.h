// One websocket connection of the engine's server. Lives as long as one of
// its operations is outstanding; runs on the server's serving thread only.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <memory>
#include <string>

namespace dvdebugger {

class WebsocketServer;

class WebsocketSession : public std::enable_shared_from_this<WebsocketSession> {
public:
    WebsocketSession(boost::asio::ip::tcp::socket&& socket, WebsocketServer& server);

    // Takes the opening handshake, then answers messages.
    void Start();
    // Closes the connection: a normal close once the handshake is done,
    // otherwise the socket is dropped.
    void Close();
    // Drops the connection at once, with whatever it was still writing.
    void Abandon();

private:
    void OnHandshake(boost::beast::error_code ec);
    void Read();
    void OnRead(boost::beast::error_code ec, std::size_t bytes);
    void OnWrite(boost::beast::error_code ec, std::size_t bytes);
    void SendClose();

    boost::beast::websocket::stream<boost::beast::tcp_stream> m_ws;
    WebsocketServer& m_server;
    boost::beast::flat_buffer m_buffer;
    std::string m_reply;
    bool m_open = false;
    bool m_writing = false;
    bool m_closeWanted = false;
    bool m_closing = false;
    bool m_stopAfterReply = false;
};

}  // namespace dvdebugger
