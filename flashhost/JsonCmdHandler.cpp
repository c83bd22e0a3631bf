/*
 * Takes one command from its JSON body to its reply. The constructor parses it and carries out
 * "set_cancel" at once; other commands wait for run_script(), which binds the callbacks while the
 * script runs. The destructor sends "done" only when completed was set, and a failure leaves
 * through fail() before that happens, so an "error" reply is not followed by "done".
 */
#include "JsonCmdHandler.h"

#include <exception>

#include "ClientLog.h"
#include "PythonAbstractionLayer.h"

JsonCmdHandler::JsonCmdHandler(std::string body, const SendFunction& send, const std::string& base_dir,
                               const RoomWait& wait_for_room)
    : base_dir(base_dir)
{
    try {
        cmd.parse(std::move(body));
    } catch (const std::exception& e) {
        // The error reply needs a context, and cmd.id holds what was read before the failure,
        // empty if the body was not JSON.
        context = std::make_shared<CommandContext>(cmd.id, send);
        fail(e);
    }
    context = std::make_shared<CommandContext>(cmd.id, send, wait_for_room);
    if (runs_script()) {
        in_progress = std::make_unique<ScriptCommandInProgress>(context);
        return;
    }
    // "set_cancel" reaches the script command in progress and leaves the
    // callbacks to it.
    set_base_directory(base_dir);
    raise_cancel_of_current_command();
    console_write("handle cmd: set cancel flag\n");
    completed = true;
}

JsonCmdHandler::~JsonCmdHandler()
{
    context->finish();
    try {
        if (completed)
            context->send_done();
    } catch (const std::exception&) {
        // The connection is beyond use; nothing is left to tell the front end.
    }
}

bool JsonCmdHandler::runs_script() const
{
    return cmd.type != "set_cancel";
}

void JsonCmdHandler::run_script()
{
    const ScopedCallbackBinding binding(context, base_dir);
    try {
        if (cmd.type == "load_images")
            PythonAbstractionLayer::LoadImages(cmd.images, cmd.properties);
        else
            PythonAbstractionLayer::PerformOperation(cmd.cmd, cmd.properties);
    } catch (const std::exception& e) {
        fail(e);
    }
    completed = true;
}

void JsonCmdHandler::fail(const std::exception& failure)
{
    const std::string text = failure.what();
    console_write("!!! " + text + "\n");
    context->finish();
    context->send_error(text);
    // Rethrows the exception being handled, so fail() may only be called from inside a catch
    // block.
    throw;
}
