#include "Server.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <thread>

#include <boost/system/system_error.hpp>
#include <boost/thread/thread.hpp>

#include "ConnectionEnd.h"
#include "CurrentDirectory.h"
#include "ExceptionLog.h"
#include "Session.h"

namespace EPXRemoteProxy {

namespace {

using boost::asio::ip::tcp;

void ThrowIf(const boost::system::error_code& ec, const char* what) {
    if (ec) throw boost::system::system_error(ec, what);
}

// Ends the accept that main is waiting in, at once and with an error. Only
// main closes the descriptor, so no thread closes one that is in use.
void CloseListener(ListeningSocket& listener) {
    ::shutdown(listener.native_handle(), SHUT_RDWR);
}

// Accept failures that come from a shortage of descriptors or memory: the
// listener is fine and the connection waits in its queue, so the loop pauses
// and tries again; it serves again as soon as sessions have freed some.
constexpr int kTransientAcceptFailures[] = {EMFILE, ENFILE, ENOBUFS, ENOMEM};
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(100);

bool IsTransient(const boost::system::error_code& ec) {
    return ec.category() == boost::system::system_category() &&
           std::find(std::begin(kTransientAcceptFailures), std::end(kTransientAcceptFailures), ec.value()) !=
               std::end(kTransientAcceptFailures);
}

}  // namespace

std::shared_ptr<ListeningSocket> OpenListeningSocket(boost::asio::io_context& io, uint16_t port) {
    auto listener = std::make_shared<ListeningSocket>(io);
    boost::system::error_code ec;
    listener->open(tcp::v4(), ec);
    ThrowIf(ec, "open");
    listener->set_option(tcp::acceptor::reuse_address(true), ec);
    ThrowIf(ec, "set_option");
    listener->bind(tcp::endpoint(boost::asio::ip::address_v4::any(), port), ec);
    ThrowIf(ec, "bind");
    listener->listen(128, ec);
    ThrowIf(ec, "listen");
    return listener;
}

void AcceptConnections(boost::asio::io_context& io, const std::shared_ptr<ListeningSocket>& listener,
                       LiveSessions& live) {
    bool shortageLogged = false;  // one line for a run of transient failures
    for (;;) {
        auto socket = std::make_shared<tcp::socket>(io);
        boost::system::error_code ec;
        listener->accept(*socket, ec);
        if (ec && IsTransient(ec)) {
            if (!shortageLogged) LogMainException(("accept: " + ec.message() + "; retrying").c_str());
            shortageLogged = true;
            std::this_thread::sleep_for(kAcceptRetryPause);
            continue;
        }
        ThrowIf(ec, "accept");
        shortageLogged = false;
        live.Raise();
        try {
            // The listener is init-captured as a non-const copy so that it
            // really moves into the session: once the thread has told main it
            // is done it must hold nothing whose life ends with main's.
            boost::thread thread([socket, listener = std::shared_ptr<ListeningSocket>(listener), &live]() mutable {
                ServeConnection(std::move(socket), std::move(listener), live);
            });
            thread.detach();
        } catch (const std::exception& e) {
            // Only this connection ends; it is closed unanswered. When it was
            // the last one, the sessions are over.
            if (live.Withdraw()) CloseListener(*listener);
            LogMainException(e.what());
            socket->close(ec);
        }
    }
}

void ServeConnection(std::shared_ptr<tcp::socket> socket, std::shared_ptr<ListeningSocket> listener,
                     LiveSessions& live) {
    // The directory switches of this session's driver are seen by no other
    // session and need not wait for theirs.
    UseOwnCurrentDirectory();
    boost::system::error_code ec;
    socket->set_option(tcp::no_delay(true), ec);
    if (!ec) {
        RunSession(*socket);
    } else {
        LogSessionException(boost::system::system_error(ec, "set_option").what());
    }
    EndConnection(*socket);
    socket.reset();
    if (live.Lower()) CloseListener(*listener);
    listener.reset();
    live.ThreadDone();
}

}  // namespace EPXRemoteProxy
