// libFuzzer target for what flashhost reads from the front end.  The input
// is the byte stream of the connection, cut into frames as the client cuts
// it: an 8-byte header through decode_header, then that many body bytes; a
// header that does not decode, or a stream that ends inside a frame, ends
// the connection.  Each body is handled as the client handles it:
// "terminate" ends the stream, anything else is one command for a
// JsonCmdHandler, whose script part runs with the stand-in bridge below in
// place of the interpreter.
//
// Script commands run one at a time in arrival order, as on the script
// thread, which here is always two commands behind: a script runs when the
// second script command after it has arrived, or at the end of the stream.
// So a "set_cancel" may find one or two commands waiting, and reaches the
// first.
//
// Every reply is framed with encode_header, as the client's send function
// frames it, and checked; a check that fails traps:
//   - the frame is the eight header digits and the body, and its header
//     decodes to the body's length;
//   - the body is a JSON object in the styled written form (reading it and
//     writing it again gives it back) with exactly the members of its kind;
//   - its "id" is the id of the command it belongs to, and its texts and
//     numbers are the ones the command or its script gave;
//   - a command that fails gets one "error" with its failure's text, every
//     other command one "done", and nothing follows either; reports come
//     only while the command's own script runs, each after a wait for room.
//
// The stand-in bridge: for each image a "progress" with its path and its
// order as the percent; for "exec_command" a "message" with the command
// text, its length as the level; then a "message" of level 0 with the
// properties text, which must read again (the bridge parses it a second
// time) as the body's "properties" value, its texts as written, and take no
// more room than the body's escapes could need; then two cancel checks, the
// first of which reports whether a "set_cancel" reached the command and the
// second never does.  A command text that begins with "fail " makes the
// script fail with the rest of the text.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "FrameHeader.h"
#include "JsonCmd.h"
#include "JsonCmdHandler.h"
#include "PythonAbstractionLayer.h"
#include "ScriptCallbacks.h"

namespace {

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

enum class ReplyKind { progress, message, done, error };

struct Reply {
    ReplyKind kind;
    std::string data;     // progress, message, error
    uint32_t number = 0;  // percent of a progress, level of a message
};

// One command from its body to its last reply.
struct Command {
    JsonCmd expected;  // parsed on its own, for what the replies must carry
    std::size_t body_size = 0;
    Json::Value properties;  // the body's "properties" value, of a script command
    bool fails = false;
    std::string failure;
    bool script_running = false;
    bool cancel_reached = false;
    bool ended = false;
    unsigned room_waits = 0;
    unsigned reports = 0;
};

// The command whose script runs now, for the stand-in bridge.
Command* running = nullptr;

Json::Value read_back(const std::string& text)
{
    Json::Value value;
    check(Json::Reader().parse(text, value, false));
    return value;
}

// A text as it reads back from a written reply.
std::string as_written(const std::string& text)
{
    return read_back(Json::StyledWriter().write(Json::Value(text))).asString();
}

// A value as it reads back from its written form: each text, key or value,
// as_written (the writer gives a byte sequence that is not UTF-8 as U+FFFD,
// so keys may meet: the last in the written order wins).
Json::Value as_written(const Json::Value& value)
{
    switch (value.type()) {
    case Json::stringValue:
        return as_written(value.asString());
    case Json::arrayValue: {
        Json::Value written(Json::arrayValue);
        for (const Json::Value& element : value)
            written.append(as_written(element));
        return written;
    }
    case Json::objectValue: {
        Json::Value written(Json::objectValue);
        for (auto member = value.begin(); member != value.end(); ++member)
            written[as_written(member.name())] = as_written(*member);
        return written;
    }
    default:
        return value;
    }
}

bool has_exactly(const Json::Value& reply, std::vector<std::string> keys)
{
    return reply.getMemberNames() == keys;
}

void check_reply(Command& command, const std::string& body, const Reply& sent)
{
    const std::string frame = encode_header(body);
    if (body.size() > max_sent_body_length) {
        check(frame.empty());
        return;
    }
    check(frame.size() == header_length + body.size());
    check(decode_header(frame.data()) == body.size());
    check(frame.compare(header_length, std::string::npos, body) == 0);

    const Json::Value reply = read_back(body);
    check(reply.isObject());
    check(Json::StyledWriter().write(reply) == body);
    check(reply["id"].isString() && reply["id"].asString() == as_written(command.expected.id));
    switch (sent.kind) {
    case ReplyKind::progress:
        check(has_exactly(reply, {"data", "id", "percent", "type"}) && reply["type"] == "progress");
        check(reply["percent"].isUInt() && reply["percent"].asUInt() == sent.number);
        break;
    case ReplyKind::message:
        check(has_exactly(reply, {"data", "id", "level", "type"}) && reply["type"] == "message");
        check(reply["level"].isUInt() && reply["level"].asUInt() == sent.number);
        break;
    case ReplyKind::done:
        check(has_exactly(reply, {"id", "state"}) && reply["state"] == "done");
        break;
    case ReplyKind::error:
        check(has_exactly(reply, {"data", "id", "state"}) && reply["state"] == "error");
        break;
    }
    if (sent.kind != ReplyKind::done)
        check(reply["data"].isString() && reply["data"].asString() == as_written(sent.data));
}

// The texts the stand-in bridge reports, in order.
std::vector<Reply> script_reports;

// What the reply body must be: an end of the command, or the report the
// script made last.
Reply expected_reply(Command& command, const std::string& body)
{
    const Json::Value reply = read_back(body);
    if (reply.isMember("state")) {
        if (reply["state"] == "error")
            return {ReplyKind::error, command.failure};
        return {ReplyKind::done, ""};
    }
    check(command.script_running && running == &command);
    ++command.reports;
    check(command.room_waits == command.reports && command.reports == script_reports.size());
    return script_reports.back();
}

// The send function of one command.
SendFunction send_for(Command& command)
{
    return [&command](const std::string& body) {
        check(!command.ended);
        Reply sent = expected_reply(command, body);
        if (sent.kind == ReplyKind::error) {
            check(command.fails);
            command.ended = true;
        } else if (sent.kind == ReplyKind::done) {
            check(!command.fails);
            command.ended = true;
        }
        check_reply(command, body, sent);
    };
}

void report_progress(const std::string& text, uint32_t percent)
{
    script_reports.push_back({ReplyKind::progress, text, percent});
    call_progress_callback(text, int(percent));
}

void report_message(const std::string& text, uint32_t level)
{
    script_reports.push_back({ReplyKind::message, text, level});
    call_message_callback(text, int(level));
}

void run_stand_in_script(const std::string& properties)
{
    check(running != nullptr);
    // The value the script reads is the one the body holds.
    check(read_back(properties) == as_written(running->properties));
    // Its size follows the body's: at most six bytes for one (an escape).
    check(properties.size() <= 6 * running->body_size + 16);
    report_message(properties, 0);
    check(call_cancel_check_callback() == running->cancel_reached);
    check(!call_cancel_check_callback());
}

void run_script(Command& command, JsonCmdHandler& handler)
{
    running = &command;
    command.script_running = true;
    script_reports.clear();
    try {
        handler.run_script();
        check(!command.fails);
    } catch (const std::exception& e) {
        check(command.fails && command.failure == e.what());
    }
    command.script_running = false;
    running = nullptr;
    // The callbacks lead nowhere once the script has ended.
    try {
        call_cancel_check_callback();
        check(false);
    } catch (const std::bad_function_call&) {
    }
}

struct Pending {
    std::unique_ptr<Command> command;
    std::unique_ptr<JsonCmdHandler> handler;
};

class Connection {
public:
    // Script commands received and not yet run, at most.
    static constexpr std::size_t max_pending = 2;

    ~Connection()
    {
        while (!pending.empty())
            run_first();
    }

    void handle(std::string body)
    {
        auto command = std::make_unique<Command>();
        command->body_size = body.size();
        try {
            command->expected.parse(body);
        } catch (const std::exception& e) {
            command->fails = true;
            command->failure = e.what();
        }
        const bool script = !command->fails && command->expected.type != "set_cancel";
        if (script)
            command->properties = read_back(command->expected.json)[Json::StaticString("properties")];
        if (script && command->expected.type == "exec_command" && command->expected.cmd.rfind("fail ", 0) == 0) {
            command->fails = true;
            // As the exception carries it: up to a zero byte.
            command->failure = command->expected.cmd.substr(5).c_str();
        }
        Command& record = *command;
        std::unique_ptr<JsonCmdHandler> handler;
        try {
            handler = std::make_unique<JsonCmdHandler>(std::move(body), send_for(record), "/base",
                                                       [&record] { ++record.room_waits; });
        } catch (const std::exception& e) {
            // Only a command that does not parse fails here, with its error sent.
            check(record.fails && record.ended && record.failure == e.what());
            return;
        }
        check(handler->runs_script() == script);
        if (!script) {
            if (!pending.empty())
                pending.front().command->cancel_reached = true;
            handler.reset();
            check(record.ended);
            done_commands.push_back(std::move(command));
            return;
        }
        pending.push_back({std::move(command), std::move(handler)});
        if (pending.size() > max_pending)
            run_first();
    }

private:
    void run_first()
    {
        Pending first = std::move(pending.front());
        pending.pop_front();
        run_script(*first.command, *first.handler);
        first.handler.reset();
        check(first.command->ended);
        done_commands.push_back(std::move(first.command));
    }

    std::deque<Pending> pending;
    // Kept to the end of the stream: a reply through a command that has
    // ended still finds its record.
    std::vector<std::unique_ptr<Command>> done_commands;
};

}  // namespace

// The stand-in bridge.
bool PythonAbstractionLayer::LoadImages(const std::vector<FlashImageObj>& images, const std::string& properties)
{
    check(running != nullptr && images.size() == running->expected.images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        check(images[i].path == running->expected.images[i].path);
        check(images[i].order == running->expected.images[i].order);
        report_progress(images[i].path, images[i].order);
    }
    run_stand_in_script(properties);
    return true;
}

bool PythonAbstractionLayer::PerformOperation(const std::string& cmd, const std::string& properties)
{
    check(running != nullptr && cmd == running->expected.cmd);
    report_message(cmd, uint32_t(cmd.size()));
    if (cmd.rfind("fail ", 0) == 0)
        throw std::runtime_error(cmd.substr(5));
    run_stand_in_script(properties);
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* const bytes = reinterpret_cast<const char*>(data);
    Connection connection;
    for (std::size_t at = 0; size - at >= header_length;) {
        const uint32_t length = decode_header(bytes + at);
        at += header_length;
        if (length == 0 || size - at < length)
            break;
        std::string body(bytes + at, length);
        at += length;
        if (body == "terminate")
            break;
        connection.handle(std::move(body));
    }
    return 0;
}
