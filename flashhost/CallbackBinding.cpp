#include "CallbackBinding.h"

#include <mutex>

#include "ScriptCallbacks.h"

namespace {

// The command the three callbacks lead to; guarded by callback_mutex.
std::shared_ptr<CommandContext> bound_command;

}  // namespace

void bind_callbacks(const std::shared_ptr<CommandContext>& command, const std::string& base_dir)
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    base_directory = base_dir;
    progress_callback = [command](const std::string& text, int percent) {
        command->send_progress(text, uint32_t(percent));
    };
    message_callback = [command](const std::string& text, int level) { command->send_message(text, uint32_t(level)); };
    cancel_check_callback = [command] { return command->test_and_clear_cancel(); };
    bound_command = command;
}

void set_base_directory(const std::string& base_dir)
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    base_directory = base_dir;
}

void raise_cancel_of_bound_command()
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    if (bound_command)
        bound_command->set_cancel_flag();
}
