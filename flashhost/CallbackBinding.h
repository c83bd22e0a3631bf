// Binds the script callbacks to one command and finds the command they lead
// to; every step under callback_mutex.
#pragma once

#include <memory>
#include <string>

#include "CommandContext.h"

// Sets base_directory, then points progress_callback, message_callback and
// cancel_check_callback at `command`, which they keep alive while bound.
void bind_callbacks(const std::shared_ptr<CommandContext>& command, const std::string& base_dir);

// Sets base_directory only (commands that leave the callbacks as they are).
void set_base_directory(const std::string& base_dir);

// Raises the cancel flag of the command the callbacks lead to, if any.
void raise_cancel_of_bound_command();
