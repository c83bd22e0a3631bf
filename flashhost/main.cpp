// flashhost <port> [base-directory]: connects to the front end on this
// machine and runs its flash-programming commands until it says "terminate"
// or the connection ends. Exits with status 0 on every path.
#include <csignal>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/asio/io_service.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

#include "Client.h"
#include "ClientLog.h"
#include "EventLoop.h"
#include "PythonRuntime.h"

namespace {

void run(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i)
        client_log("arg " + std::to_string(i) + ": " + argv[i]);

    boost::asio::io_service io;
    Client::Work work_guard = std::make_unique<boost::asio::io_service::work>(io);
    boost::asio::ip::tcp::resolver resolver(io);
    const std::string base_dir = argc > 2 ? argv[2] : "";
    if (argc < 2)
        throw std::invalid_argument("missing argument: the port of the front end");

    boost::system::error_code ec;
    const auto endpoints = resolver.resolve("localhost", argv[1], boost::asio::ip::tcp::resolver::canonical_name, ec);
    if (ec)
        throw boost::system::system_error(ec, "resolve");

    Client client(io, endpoints, work_guard, base_dir);
    std::thread worker1([&io] { run_event_loop(io); });
    try {
        std::thread worker2([&io] { run_event_loop(io); });
        worker2.join();
    } catch (...) {
        io.stop();
        worker1.join();
        throw;
    }
    worker1.join();
}

}  // namespace

int main(int argc, char** argv)
{
    // A console that cannot be written (its reader gone) is dropped; the
    // sockets report a closed peer as an error of their own.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        run(argc, argv);
    } catch (const std::exception& e) {
        client_log("Exception: ", e.what());
    }
    // Every host thread has ended; threads a script started may still run.
    // They stop here, before the process's teardown begins.
    PythonRuntime::Halt();
    console_flush();
    return 0;
}
