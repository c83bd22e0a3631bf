// The three callbacks that lead from the running flash script to the command
// it reports to, and the base directory the script is loaded from.
//
// How the script side uses them: call the callbacks only through
// call_progress_callback, call_message_callback and call_cancel_check_callback,
// and read the base directory only through current_base_directory(); each
// takes callback_mutex, so a command handler binding the callbacks on an I/O
// worker and the script calling them on the script thread take turns. They may
// be called while holding interpreter_mutex (and the Python GIL): the lock
// order of the process is interpreter_mutex, then callback_mutex, then
// output_mutex, and no one holding callback_mutex ever waits for the
// interpreter. Never call them while holding callback_mutex or output_mutex.
// A callback that no command has bound yet, or whose command has already
// ended, throws std::bad_function_call: the host module catches exactly that
// exception (writes its text and a line end to standard output; the cancel
// check then gives false). Any other exception comes from building or sending
// the reply and must reach the script as a Python error with the same text.
// The callbacks never reach a destroyed command: what they lead to is kept
// alive for as long as they are bound to it.
#pragma once

#include <functional>
#include <mutex>
#include <string>

using ScriptReportCallback = std::function<void(const std::string& text, int value)>;
using ScriptCancelCallback = std::function<bool()>;

// Bound by JsonCmdHandler, under callback_mutex; empty at start.
extern ScriptReportCallback progress_callback;
extern ScriptReportCallback message_callback;
extern ScriptCancelCallback cancel_check_callback;
// The base directory of the command line; set by every handler.
extern std::string base_directory;

// Keeps binding and calling the callbacks (and writing and reading
// base_directory) apart.
extern std::mutex callback_mutex;

// "progress" reply of the command the callbacks lead to (percent as given).
void call_progress_callback(const std::string& text, int percent);
// "message" reply of that command (level as given).
void call_message_callback(const std::string& text, int level);
// True once after each "set_cancel" (the flag is cleared as it is reported).
bool call_cancel_check_callback();
// A copy of base_directory.
std::string current_base_directory();
