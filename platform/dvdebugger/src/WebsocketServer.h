// The engine's websocket server: listens on 127.0.0.1 from construction
// on (so a client that connects before Serve waits in the backlog), and
// serves on the thread that calls Serve, until a client sends "stop" or
// Stop is called.
//
// Protocol: every text or binary message is answered with the same
// message; "stop" is answered with "stopping", after which the server
// closes every connection and Serve returns.  A stop gives the connections
// a bounded time to close; a connection whose close cannot be written in
// that time (its peer reads nothing) is dropped.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dvdebugger {

class WebsocketSession;

class WebsocketServer {
public:
    // Binds 127.0.0.1:port (0: the system picks one) and listens; throws
    // boost::system::system_error when it cannot.
    explicit WebsocketServer(uint16_t port);
    WebsocketServer(const WebsocketServer&) = delete;
    WebsocketServer& operator=(const WebsocketServer&) = delete;

    uint16_t Port() const { return m_port; }

    // Serves until the server is stopped; returns at once when it already
    // was. Serves once: a second call returns an error text. Returns an
    // error text, empty when the server ended normally.
    std::string Serve();

    // Ends the server from any thread.
    void Stop();

    // Waits up to `limit` until no Serve call is running; true when none is.
    bool WaitUntilNotServing(std::chrono::milliseconds limit);

    // On the serving thread: a session asks the whole server to end.
    void Shutdown();

private:
    void Accept();
    void OnAccept(const boost::system::error_code& ec, boost::asio::ip::tcp::socket socket);
    // While connections are closing: drops those still open at the deadline.
    void WatchClosing();

    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
    boost::asio::steady_timer m_closing;
    uint16_t m_port = 0;
    bool m_shuttingDown = false;  // serving thread only
    std::chrono::steady_clock::time_point m_closeDeadline;  // serving thread only
    std::vector<std::weak_ptr<WebsocketSession>> m_sessions;  // serving thread only

    std::mutex m_mutex;
    std::condition_variable m_servingEnded;
    bool m_stopRequested = false;
    bool m_served = false;
    bool m_serving = false;
};

}  // namespace dvdebugger
