/*
 * Answers one client through a chain of callbacks: the handshake leads to a read, the read to a
 * write of the reply, and the write to the next read. Each callback holds a shared pointer to the
 * session, so a chain that ends without a new operation lets the session go. The flags tell Close,
 * which arrives between callbacks, how far the chain has come.
 */
#include "WebsocketSession.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>

#include "WebsocketServer.h"
#include "yv_xpcom/Standin.h"

namespace dvdebugger {
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

constexpr std::size_t kMessageLimit = 64 * 1024;
constexpr auto kHandshakeLimit = std::chrono::seconds(5);
constexpr auto kIdleLimit = std::chrono::seconds(300);
const char kStopMessage[] = "stop";
const char kStopReply[] = "stopping";

}  // namespace

WebsocketSession::WebsocketSession(boost::asio::ip::tcp::socket&& socket, WebsocketServer& server)
    : m_ws(std::move(socket)), m_server(server) {}

void WebsocketSession::Start() {
    // The websocket stream keeps its own time limits; the TCP layer's
    // would cut long idle connections.
    beast::get_lowest_layer(m_ws).expires_never();
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = kHandshakeLimit;
    limits.idle_timeout = kIdleLimit;
    // Without pings, a client that stays silent for 300 seconds times out, and the pending read
    // fails.
    limits.keep_alive_pings = false;
    m_ws.set_option(limits);
    m_ws.read_message_max(kMessageLimit);
    m_ws.async_accept(beast::bind_front_handler(&WebsocketSession::OnHandshake, shared_from_this()));
}

void WebsocketSession::OnHandshake(beast::error_code ec) {
    if (ec) return;
    m_open = true;
    yv_xpcom::standin::RecordEvent("websocket connected");
    // The handshake may have finished just before Close ran, with this callback still queued; the
    // wish to close is honoured here.
    if (m_closeWanted) {
        SendClose();
        return;
    }
    Read();
}

void WebsocketSession::Read() {
    m_ws.async_read(m_buffer, beast::bind_front_handler(&WebsocketSession::OnRead, shared_from_this()));
}

void WebsocketSession::OnRead(beast::error_code ec, std::size_t) {
    if (ec || m_closing) return;  // closed by the peer, timed out, or closing
    std::string message = beast::buffers_to_string(m_buffer.data());
    // async_read appends to the buffer, so an unconsumed message would become the start of the
    // next one.
    m_buffer.consume(m_buffer.size());
    yv_xpcom::standin::RecordEvent("websocket message", {{"text", message}});
    if (message == kStopMessage) {
        m_reply = kStopReply;
        m_stopAfterReply = true;
        m_ws.text(true);
    } else {
        // The reply is kept in a member because async_write reads its bytes until OnWrite is
        // called.
        m_reply = std::move(message);
        m_ws.text(m_ws.got_text());
    }
    m_writing = true;
    m_ws.async_write(boost::asio::buffer(m_reply),
                     beast::bind_front_handler(&WebsocketSession::OnWrite, shared_from_this()));
}

void WebsocketSession::OnWrite(beast::error_code ec, std::size_t) {
    // Cleared before Shutdown is called, because Close sends a close frame only when no write is
    // outstanding.
    m_writing = false;
    if (ec) return;
    if (m_stopAfterReply) {
        yv_xpcom::standin::RecordEvent("websocket stop requested");
        m_server.Shutdown();  // closes this session too
        return;
    }
    if (m_closeWanted) {
        SendClose();
        return;
    }
    Read();
}

// Before the handshake there is no websocket to close, so the socket goes. During a write only the
// wish is recorded, for OnWrite to act on after an echoed reply.
void WebsocketSession::Close() {
    m_closeWanted = true;
    if (!m_open) {
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).socket().close(ignored);
    } else if (!m_writing) {
        SendClose();
    }
}

void WebsocketSession::Abandon() {
    yv_xpcom::standin::RecordEvent("websocket close abandoned");
    // Closing the stream makes the outstanding operations complete with an error, which releases
    // the shared pointers they hold.
    beast::get_lowest_layer(m_ws).close();
}

void WebsocketSession::SendClose() {
    if (m_closing) return;
    // Set first so that a second request starts no second async_close, and OnRead stops answering
    // messages.
    m_closing = true;
    m_ws.async_close(websocket::close_code::normal,
                     [self = shared_from_this()](beast::error_code) {});
}

}  // namespace dvdebugger
