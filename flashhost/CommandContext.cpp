#include "CommandContext.h"

#include "Replies.h"

CommandContext::CommandContext(std::string id, SendFunction send) : command_id(std::move(id)), send(std::move(send))
{
}

void CommandContext::check_running() const
{
    if (finished.load())
        throw std::bad_function_call();
}

void CommandContext::send_progress(const std::string& text, uint32_t percent)
{
    check_running();
    send(progress_reply(command_id, text, percent));
}

void CommandContext::send_message(const std::string& text, uint32_t level)
{
    check_running();
    send(message_reply(command_id, text, level));
}

bool CommandContext::test_and_clear_cancel()
{
    check_running();
    return cancel.exchange(false);
}

void CommandContext::send_done()
{
    send(done_reply(command_id));
}

void CommandContext::send_error(const std::string& text)
{
    send(error_reply(command_id, text));
}

void CommandContext::set_cancel_flag()
{
    cancel.store(true);
}

void CommandContext::finish()
{
    finished.store(true);
}
