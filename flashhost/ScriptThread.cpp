/*
 * Runs posted jobs on one thread through an io_service, which the work object keeps running while
 * idle.
 */
#include "ScriptThread.h"

#include "EventLoop.h"

ScriptThread::ScriptThread()
    : work(std::make_unique<boost::asio::io_service::work>(io)), thread([this] { run_event_loop(io); })
{
}

ScriptThread::~ScriptThread()
{
    stop();
    thread.join();
}

void ScriptThread::post(std::function<void()> job)
{
    io.post(std::move(job));
}

void ScriptThread::stop()
{
    io.stop();
}
