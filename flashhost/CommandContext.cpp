/*
 * Sends a command's reports and its final reply, and holds its cancel flag. Reports and cancel
 * checks take report_mutex and throw once finish() has run; the final replies check nothing, so
 * finish() has to come before them.
 */
#include "CommandContext.h"

#include "Replies.h"

CommandContext::CommandContext(std::string id, SendFunction send, RoomWait wait_for_room)
    : command_id(std::move(id)), send(std::move(send)), wait_for_room(std::move(wait_for_room))
{
}

void CommandContext::send_report(const std::string& body)
{
    std::lock_guard<std::mutex> lock(report_mutex);
    if (finished)
        throw std::bad_function_call();
    // Waits with report_mutex held, so other reports, cancel checks and finish() wait as well.
    if (wait_for_room)
        wait_for_room();
    send(body);
}

void CommandContext::send_progress(const std::string& text, uint32_t percent)
{
    send_report(progress_reply(command_id, text, percent));
}

void CommandContext::send_message(const std::string& text, uint32_t level)
{
    send_report(message_reply(command_id, text, level));
}

bool CommandContext::test_and_clear_cancel()
{
    std::lock_guard<std::mutex> lock(report_mutex);
    if (finished)
        throw std::bad_function_call();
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
    // Atomic and without report_mutex, so a cancel request gets through while a report waits for
    // room.
    cancel.store(true);
}

void CommandContext::finish()
{
    std::lock_guard<std::mutex> lock(report_mutex);
    finished = true;
}
