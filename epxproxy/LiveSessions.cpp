#include "LiveSessions.h"

namespace EPXRemoteProxy {

void LiveSessions::Raise() {
    live_.fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex_);
    ++threads_;
}

bool LiveSessions::Withdraw() {
    const bool last = live_.fetch_sub(1) == 1 && sessionEnded_.load();
    ThreadDone();
    return last;
}

bool LiveSessions::Lower() {
    // Marked before the decrement: a withdrawal that brings the count to
    // zero after this decrement sees it.
    sessionEnded_.store(true);
    return live_.fetch_sub(1) == 1;
}

void LiveSessions::ThreadDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--threads_ == 0) all_done_.notify_all();
}

void LiveSessions::WaitForThreads() {
    std::unique_lock<std::mutex> lock(mutex_);
    all_done_.wait(lock, [this] { return threads_ == 0; });
}

}  // namespace EPXRemoteProxy
