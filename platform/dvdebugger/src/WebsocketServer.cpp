/*
 * Serves websocket clients from an io_context that runs on the thread calling Serve. Each accepted
 * connection becomes a session that the server knows by weak pointer only, so the session's own
 * pending operations keep it alive. Serve returns when the context has no work left; Shutdown
 * brings that about by closing the acceptor, the retry timer's wait and the sessions. The mutex
 * guards the flags shared between threads, while the rest belongs to the serving thread, which
 * Stop reaches by posting.
 */
#include "WebsocketServer.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <exception>

#include "WebsocketSession.h"
#include "yv_xpcom/Standin.h"

namespace dvdebugger {
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Connections beyond this many are closed at once.
constexpr std::size_t kSessionLimit = 32;
// Pause before accepting again after a failed accept (out of descriptors).
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
// How long a stop lets the connections close, and how often it looks
// whether they have.
constexpr auto kCloseLimit = std::chrono::seconds(2);
constexpr auto kCloseCheck = std::chrono::milliseconds(20);

}  // namespace

WebsocketServer::WebsocketServer(uint16_t port) : m_acceptor(m_io), m_retry(m_io), m_closing(m_io) {
    const tcp::endpoint endpoint(net::ip::address_v4::loopback(), port);
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(net::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(net::socket_base::max_listen_connections);
    // With port 0 the endpoint read back holds the number the system picked.
    m_port = m_acceptor.local_endpoint().port();
}

std::string WebsocketServer::Serve() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_served) return "the websocket server has already run";
        // Claimed before the stop check: a Serve after Stop returns an empty text but uses up the
        // single run, and the next call gets the error.
        m_served = true;
        if (m_stopRequested) return {};
        m_serving = true;
    }
    std::string error;
    try {
        Accept();
        m_io.run();
    } catch (const std::exception& e) {
        error = e.what();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_serving = false;
    }
    m_servingEnded.notify_all();
    return error;
}

void WebsocketServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopRequested) return;
        m_stopRequested = true;
    }
    // Shutdown works on state without a lock, so it must run on the serving thread. Posted before
    // run() has begun, it waits in the queue.
    net::post(m_io, [this] { Shutdown(); });
}

bool WebsocketServer::WaitUntilNotServing(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_servingEnded.wait_for(lock, limit, [this] { return !m_serving; });
}

void WebsocketServer::Shutdown() {
    // Both Stop and a client's "stop" lead here; a second pass must not push the deadline back.
    if (m_shuttingDown) return;
    m_shuttingDown = true;
    boost::system::error_code ignored;
    m_acceptor.close(ignored);
    m_retry.cancel();
    for (const auto& weak : m_sessions) {
        if (const auto session = weak.lock()) session->Close();
    }
    m_closeDeadline = std::chrono::steady_clock::now() + kCloseLimit;
    WatchClosing();
}

void WebsocketServer::WatchClosing() {
    m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(),
                                    [](const auto& weak) { return weak.expired(); }),
                     m_sessions.end());
    // Returning without a new wait leaves no timer to keep run() busy.
    if (m_sessions.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= m_closeDeadline) {
        for (const auto& weak : m_sessions) {
            if (const auto session = weak.lock()) session->Abandon();
        }
        m_sessions.clear();
        return;
    }
    // With 5 ms left the timer waits 5 ms, not 20, so the deadline is not overshot by a whole
    // interval.
    m_closing.expires_after(std::min<std::chrono::steady_clock::duration>(kCloseCheck, m_closeDeadline - now));
    m_closing.async_wait([this](const boost::system::error_code& waited) {
        if (!waited) WatchClosing();
    });
}

void WebsocketServer::Accept() {
    m_acceptor.async_accept(m_io, [this](const boost::system::error_code& ec, tcp::socket socket) {
        OnAccept(ec, std::move(socket));
    });
}

void WebsocketServer::OnAccept(const boost::system::error_code& ec, tcp::socket socket) {
    // No new accept is started, otherwise run() would not end; a socket accepted just before the
    // shutdown closes with its parameter.
    if (m_shuttingDown || ec == net::error::operation_aborted) return;
    if (ec) {
        m_retry.expires_after(kAcceptRetry);
        m_retry.async_wait([this](const boost::system::error_code& waited) {
            if (!waited && !m_shuttingDown) Accept();
        });
        return;
    }
    // Ended sessions leave the list first, so the limit counts living ones: of 32 entries with 3
    // expired, 29 remain and the newcomer is taken.
    m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(),
                                    [](const auto& weak) { return weak.expired(); }),
                     m_sessions.end());
    if (m_sessions.size() < kSessionLimit) {
        auto session = std::make_shared<WebsocketSession>(std::move(socket), *this);
        m_sessions.push_back(session);
        // Start hands a shared pointer to its first operation; without it the session would end
        // with this scope.
        session->Start();
    }  // else the socket closes as it goes out of scope
    Accept();
}

}  // namespace dvdebugger
