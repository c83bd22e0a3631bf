/*
 * Runs the event loop until it ends normally; an exception from a handler is logged and the loop
 * resumed.
 */
#include "EventLoop.h"

#include <exception>

#include "ClientLog.h"

void run_event_loop(boost::asio::io_service& io)
{
    for (;;) {
        try {
            io.run();
            return;
        } catch (const std::exception& e) {
            client_log("Exception: " + std::string(e.what()));
        } catch (...) {
            client_log("Exception: unknown failure");
        }
    }
}
