/*
 * Builds each reply as a Json::Value object and writes it with StyledWriter. Progress and message
 * go through one shared builder and differ only in the key of the number and the type, while the
 * two closing replies carry a state instead.
 */
#include "Replies.h"

#include <json/value.h>
#include <json/writer.h>

namespace {

std::string written(const Json::Value& reply)
{
    return Json::StyledWriter().write(reply);
}

// A report of the running script: its text, the command's id, one number.
std::string report_reply(const std::string& id, const std::string& text, const char* number_key, uint32_t number,
                         const char* type)
{
    Json::Value reply(Json::objectValue);
    // Json::Value keeps its members sorted by key, so the order of these assignments does not
    // shape the written text.
    reply["data"] = text;
    reply["id"] = id;
    reply[number_key] = Json::UInt(number);
    reply["type"] = type;
    return written(reply);
}

}  // namespace

std::string progress_reply(const std::string& id, const std::string& text, uint32_t percent)
{
    return report_reply(id, text, "percent", percent, "progress");
}

std::string message_reply(const std::string& id, const std::string& text, uint32_t level)
{
    return report_reply(id, text, "level", level, "message");
}

std::string done_reply(const std::string& id)
{
    Json::Value reply(Json::objectValue);
    reply["id"] = id;
    reply["state"] = "done";
    return written(reply);
}

std::string error_reply(const std::string& id, const std::string& text)
{
    Json::Value reply(Json::objectValue);
    reply["data"] = text;
    reply["id"] = id;
    reply["state"] = "error";
    return written(reply);
}
