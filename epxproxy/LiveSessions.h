// The live-session count of the server, and the connection threads behind it.
//
// `main` raises the count for each accepted connection before it starts that
// connection's thread; the thread lowers it after its session, or `main`
// withdraws it when the thread could not be started. Whichever of the two
// brings the count to zero after at least one session has run closes the
// listening socket (before the first session, the proxy waits for its first
// client however many connections fail to get a thread). Separately,
// every started thread is counted until its very last step, so that `main`
// can wait for all of them before it returns (a connection accepted while the
// last session was ending still gets its whole session).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace EPXRemoteProxy {

class LiveSessions {
public:
    // main: a connection was accepted and its thread is about to start.
    void Raise();
    // main: the thread could not be started; the connection never became a
    // session. Undoes Raise; true when that brings the count to zero after
    // at least one session has ended.
    bool Withdraw();
    // Connection thread, after its session: true for the thread whose
    // decrement brings the count to zero.
    bool Lower();
    // Connection thread, as its last step: after this it touches nothing
    // that main owns.
    void ThreadDone();
    // main: waits until every started thread has called ThreadDone.
    void WaitForThreads();

private:
    std::atomic<int> live_{0};
    std::atomic<bool> sessionEnded_{false};
    std::mutex mutex_;
    std::condition_variable all_done_;
    int threads_ = 0;
};

}  // namespace EPXRemoteProxy
