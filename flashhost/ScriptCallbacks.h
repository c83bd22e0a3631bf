// The three callbacks that lead from the running flash script to the command
// it reports to, and the base directory the script is loaded from.
//
// The callbacks lead to the command whose script runs: its handler binds them
// on the script thread when the script starts and empties them when it ends,
// so every report carries the id of the command whose script sent it.
//
// How the script side uses them: call the callbacks only through
// call_progress_callback, call_message_callback and call_cancel_check_callback,
// and read the base directory only through current_base_directory(). Each
// reads the binding under callback_mutex and calls it after releasing the
// lock, so a binding never overlaps the read of a callback. They may be called
// while holding interpreter_mutex (and the Python GIL): the lock order of the
// process is interpreter_mutex, then callback_mutex, then output_mutex, and no
// one holding callback_mutex ever waits for the interpreter. Never call them
// while holding callback_mutex or output_mutex. A progress or message report
// waits while the front end has more than a bounded amount of replies still
// to read.
// A callback that no command has bound, or whose command has already ended,
// throws std::bad_function_call: the host module catches exactly that
// exception (writes its text and a line end to standard output; the cancel
// check then gives false). Any other exception comes from building or sending
// the reply and must reach the script as a Python error with the same text.
// The callbacks never reach a destroyed command: what they lead to is kept
// alive for as long as anything holds it.
#pragma once

#include <functional>
#include <mutex>
#include <string>

using ScriptReportCallback = std::function<void(const std::string& text, int value)>;
using ScriptCancelCallback = std::function<bool()>;

// Bound by JsonCmdHandler, under callback_mutex; empty while no script runs.
extern ScriptReportCallback progress_callback;
extern ScriptReportCallback message_callback;
extern ScriptCancelCallback cancel_check_callback;
// The base directory of the command line; set by every handler.
extern std::string base_directory;

// Keeps binding the callbacks and reading them (and writing and reading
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
