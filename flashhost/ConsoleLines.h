// Turns the text that scripts write to one console stream into whole lines:
// each writing thread's text is kept until its line ends, and every run of
// whole lines goes to the console in one piece. So a line of one thread never
// lands inside a line of another, nor inside a line of the host's.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class ConsoleLines {
public:
    // Writes whole lines to the console (console_write, console_write_error).
    using Emit = std::function<void(std::string_view lines)>;

    explicit ConsoleLines(Emit emit);

    // `text` written by the thread `writer`: what ends with its last line end
    // is emitted, the rest is kept for that thread.
    void write(std::thread::id writer, std::string_view text);
    // Ends and emits every thread's unfinished line, so that none is left
    // waiting when a run ends and none runs into the host's next line.
    void end_lines();

private:
    const Emit emit;
    std::mutex mutex;
    std::map<std::thread::id, std::string> unfinished;
};
