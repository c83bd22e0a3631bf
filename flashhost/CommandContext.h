// What a command's callbacks lead to: its id, its way to the front end and
// its cancel flag. Shared by the command's handler and the bound callbacks, so
// it outlives the handler for as long as anything still holds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// Frames one reply body and queues it for writing.
using SendFunction = std::function<void(const std::string& body)>;
// Returns once the front end has room for another report (at once when the
// connection is gone).
using RoomWait = std::function<void()>;

class CommandContext {
public:
    CommandContext(std::string id, SendFunction send, RoomWait wait_for_room = nullptr);

    // The script's reports, from any thread; once the command has ended they
    // act like an empty callback (std::bad_function_call), so nothing is
    // sent after its "done" or "error". A report first waits for room.
    void send_progress(const std::string& text, uint32_t percent);
    void send_message(const std::string& text, uint32_t level);
    bool test_and_clear_cancel();

    void send_done();
    void send_error(const std::string& text);
    void set_cancel_flag();
    // The command has ended: its reports are refused from now on. Returns
    // after a report that is being sent has gone to the send function.
    void finish();

    const std::string& id() const { return command_id; }

private:
    void send_report(const std::string& body);

    const std::string command_id;
    const SendFunction send;
    const RoomWait wait_for_room;
    std::atomic<bool> cancel{false};
    // Keeps the reports and the command's end apart.
    std::mutex report_mutex;
    bool finished = false;
};
