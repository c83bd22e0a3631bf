// Binds the script callbacks to the command whose script runs, and keeps the
// script commands in progress for "set_cancel"; every step under
// callback_mutex.
#pragma once

#include <memory>
#include <string>

#include "CommandContext.h"

// While it lives, progress_callback, message_callback and
// cancel_check_callback lead to `command` (which they keep alive) and
// base_directory holds `base_dir`. Made on the script thread when the
// command's script starts; at its end the callbacks are empty again, so a
// thread the script left behind reaches no command.
class ScopedCallbackBinding {
public:
    ScopedCallbackBinding(const std::shared_ptr<CommandContext>& command, const std::string& base_dir);
    ~ScopedCallbackBinding();
    ScopedCallbackBinding(const ScopedCallbackBinding&) = delete;
    ScopedCallbackBinding& operator=(const ScopedCallbackBinding&) = delete;
};

// A script command from its arrival to its end, in arrival order, which is
// the order the scripts run in.
class ScriptCommandInProgress {
public:
    explicit ScriptCommandInProgress(const std::shared_ptr<CommandContext>& command);
    ~ScriptCommandInProgress();
    ScriptCommandInProgress(const ScriptCommandInProgress&) = delete;
    ScriptCommandInProgress& operator=(const ScriptCommandInProgress&) = delete;

private:
    const std::shared_ptr<CommandContext> command;
};

// Sets base_directory only (commands without a script).
void set_base_directory(const std::string& base_dir);

// Raises the cancel flag of the first script command in progress: the one
// whose script runs or, when the script thread has not started it yet, the
// one that runs next. Nothing when no script command is in progress.
void raise_cancel_of_current_command();
