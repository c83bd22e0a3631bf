// Collects the logging library's lines while a test runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Logging/Logger.h"

class LogCapture {
public:
    LogCapture() {
        yv_logger_set_enabled(1);
        yv_logger_set_observer(&LogCapture::Observe, this);
    }
    ~LogCapture() {
        yv_logger_set_observer(nullptr, nullptr);
        yv_logger_set_enabled(0);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    // Runs after each line is taken, e.g. to flip the gate between two lines.
    std::function<void(const std::string&)> on_line;

private:
    static void Observe(void* user, const char* line) {
        auto* self = static_cast<LogCapture*>(user);
        self->lines_.emplace_back(line);
        if (self->on_line) self->on_line(self->lines_.back());
    }
    std::vector<std::string> lines_;
};
