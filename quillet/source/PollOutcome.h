// What the poll thread leaves for main: the failure text of its call, if
// it failed. Written by the poll thread, read by main after the join.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace Quillet {

class PollOutcome {
public:
    void Fail(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failure) m_failure = text;
    }
    std::optional<std::string> Failure() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failure;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_failure;
};

}  // namespace Quillet
