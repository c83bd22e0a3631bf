// Runs one command: parses it, binds the script callbacks to it while its
// script runs, and answers it with "done" when the handler ends or with
// "error" when it fails.
//
// The command's parsing, error replies and "set_cancel" happen in the
// constructor on an I/O worker. A "load_images" or "exec_command" then runs
// its script with run_script() on the script thread, with the callbacks bound
// to it for exactly that time; the handler lives until that job ends.
#pragma once

#include <memory>
#include <string>

#include "CallbackBinding.h"
#include "CommandContext.h"
#include "JsonCmd.h"

class JsonCmdHandler {
public:
    // Fails, after writing "!!! " and the text to standard output and sending
    // the "error" reply, with the failure of the command. Progress and
    // message reports wait in `wait_for_room` for the front end to read.
    JsonCmdHandler(std::string body, const SendFunction& send, const std::string& base_dir,
                   const RoomWait& wait_for_room = nullptr);
    // Sends "done" for a command that has run to its end.
    ~JsonCmdHandler();
    JsonCmdHandler(const JsonCmdHandler&) = delete;
    JsonCmdHandler& operator=(const JsonCmdHandler&) = delete;

    // Whether the command has a script part that run_script() must still run.
    bool runs_script() const;
    // The script part; on the script thread. Fails like the constructor.
    void run_script();

private:
    [[noreturn]] void fail(const std::exception& failure);

    JsonCmd cmd;
    std::string base_dir;
    std::shared_ptr<CommandContext> context;
    // Set for a script command from its parsing to the handler's end.
    std::unique_ptr<ScriptCommandInProgress> in_progress;
    bool completed = false;
};
