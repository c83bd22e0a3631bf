#include "ScriptCallbacks.h"

ScriptReportCallback progress_callback;
ScriptReportCallback message_callback;
ScriptCancelCallback cancel_check_callback;
std::string base_directory;
std::mutex callback_mutex;

void call_progress_callback(const std::string& text, int percent)
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    progress_callback(text, percent);
}

void call_message_callback(const std::string& text, int level)
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    message_callback(text, level);
}

bool call_cancel_check_callback()
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    return cancel_check_callback();
}

std::string current_base_directory()
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    return base_directory;
}
