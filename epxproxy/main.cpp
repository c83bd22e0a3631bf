// epxproxy [port]: makes target-driver libraries usable from other processes.
// Listens on all IPv4 addresses, writes the bound port as one line, serves
// every connection on a thread of its own, and ends after its last session.
#include <csignal>
#include <exception>

#include <boost/asio/io_context.hpp>

#include "ExceptionLog.h"
#include "LiveSessions.h"
#include "PortArgument.h"
#include "PortLine.h"
#include "Server.h"

int main(int argc, char** argv) {
    using namespace EPXRemoteProxy;
    // A peer that has gone is an error of the write that meets it (sockets
    // and standard output alike), never a signal that ends every session.
    std::signal(SIGPIPE, SIG_IGN);
    boost::asio::io_context io;
    LiveSessions live;
    std::shared_ptr<ListeningSocket> listener;
    try {
        const uint16_t port = ParsePort(argc, argv);
        listener = OpenListeningSocket(io, port);
        WritePortLine(listener->local_endpoint().port());
        AcceptConnections(io, listener, live);
    } catch (const std::exception& e) {
        LogMainException(e.what());
    }
    // A connection accepted while the last session was ending still runs.
    live.WaitForThreads();
    return 0;
}
