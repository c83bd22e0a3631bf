// Runs an event loop on the calling thread until it is stopped.
#pragma once

#include <boost/asio/io_service.hpp>

// A failure that leaves a handler is logged as "Exception: " plus its text and
// the loop goes on, so no thread ends with an exception in flight.
void run_event_loop(boost::asio::io_service& io);
