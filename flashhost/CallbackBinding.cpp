/*
 * Gives the script callbacks their command for the length of one script, and queues the script
 * commands so that a cancel request finds its target. Both are scoped objects: the constructor
 * binds or enqueues, the destructor undoes it. The queue, the callbacks and base_directory share
 * callback_mutex.
 */
#include "CallbackBinding.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "ScriptCallbacks.h"

namespace {

// The script commands in progress, in arrival order; guarded by
// callback_mutex.
std::deque<std::shared_ptr<CommandContext>> script_commands;

}  // namespace

ScopedCallbackBinding::ScopedCallbackBinding(const std::shared_ptr<CommandContext>& command,
                                             const std::string& base_dir)
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    base_directory = base_dir;
    progress_callback = [command](const std::string& text, int percent) {
        command->send_progress(text, uint32_t(percent));
    };
    message_callback = [command](const std::string& text, int level) { command->send_message(text, uint32_t(level)); };
    cancel_check_callback = [command] { return command->test_and_clear_cancel(); };
}

ScopedCallbackBinding::~ScopedCallbackBinding()
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    // Emptying the callbacks also drops the references they hold to the command. base_directory
    // keeps its value.
    progress_callback = nullptr;
    message_callback = nullptr;
    cancel_check_callback = nullptr;
}

ScriptCommandInProgress::ScriptCommandInProgress(const std::shared_ptr<CommandContext>& command) : command(command)
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    script_commands.push_back(command);
}

ScriptCommandInProgress::~ScriptCommandInProgress()
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    // Shared pointers compare by address, so this finds the command itself wherever it stands in
    // the queue, even behind others that are still in progress.
    const auto found = std::find(script_commands.begin(), script_commands.end(), command);
    if (found != script_commands.end())
        script_commands.erase(found);
}

void set_base_directory(const std::string& base_dir)
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    base_directory = base_dir;
}

void raise_cancel_of_current_command()
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    if (!script_commands.empty())
        script_commands.front()->set_cancel_flag();
}
