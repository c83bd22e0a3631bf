#include "ScriptCallbacks.h"

ScriptReportCallback progress_callback;
ScriptReportCallback message_callback;
ScriptCancelCallback cancel_check_callback;
std::string base_directory;
std::mutex callback_mutex;

namespace {

// The callback as bound now. It is called after callback_mutex is released,
// so a report that waits for the front end never holds up a binding or a
// "set_cancel"; the command it leads to stays alive through the copy.
template <typename Callback>
Callback bound(const Callback& callback)
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    return callback;
}

}  // namespace

void call_progress_callback(const std::string& text, int percent)
{
    bound(progress_callback)(text, percent);
}

void call_message_callback(const std::string& text, int level)
{
    bound(message_callback)(text, level);
}

bool call_cancel_check_callback()
{
    return bound(cancel_check_callback)();
}

std::string current_base_directory()
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    return base_directory;
}
