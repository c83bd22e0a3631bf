#include "JsonCmdHandler.h"

#include <exception>
#include <iostream>

#include "CallbackBinding.h"
#include "PythonAbstractionLayer.h"

JsonCmdHandler::JsonCmdHandler(const std::string& body, const SendFunction& send, const std::string& base_dir)
{
    try {
        cmd.parse(body);
    } catch (const std::exception& e) {
        context = std::make_shared<CommandContext>(cmd.id, send);
        fail(e);
    }
    context = std::make_shared<CommandContext>(cmd.id, send);
    if (runs_script()) {
        bind_callbacks(context, base_dir);
        return;
    }
    // "set_cancel" leaves the callbacks with the running script, so its
    // later reports keep that command's id.
    set_base_directory(base_dir);
    raise_cancel_of_bound_command();
    std::cout << "handle cmd: set cancel flag\n";
    completed = true;
}

JsonCmdHandler::~JsonCmdHandler()
{
    try {
        if (completed)
            context->send_done();
    } catch (const std::exception&) {
        // The connection is beyond use; nothing is left to tell the front end.
    }
    context->finish();
}

bool JsonCmdHandler::runs_script() const
{
    return cmd.type != "set_cancel";
}

void JsonCmdHandler::run_script()
{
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
    std::cout << "!!! " + text + "\n";
    context->send_error(text);
    context->finish();
    throw;
}
