// The one thread that runs the script part of the commands, one at a time in
// the order they were posted, so that a command waiting for the interpreter
// never holds up an I/O worker.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include <boost/asio/io_service.hpp>

class ScriptThread {
public:
    ScriptThread();
    // Stops and joins: a running job finishes, jobs not yet started are dropped.
    ~ScriptThread();
    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;

    void post(std::function<void()> job);
    // Lets the running job finish and drops the ones not yet started; safe
    // from any thread, any number of times.
    void stop();

private:
    boost::asio::io_service io;
    std::unique_ptr<boost::asio::io_service::work> work;
    std::thread thread;
};
