#include "JsonCmd.h"

#include <cstdio>
#include <stdexcept>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

namespace {

// What each command type reads after "id" and "type".
struct CommandType {
    const char* name;
    bool reads_properties;
    bool reads_images;
    bool reads_cmd;
};

const CommandType command_types[] = {
    {"load_images", true, true, false},
    {"exec_command", true, false, true},
    {"set_cancel", false, false, false},
};

// A member converted to text as jsoncpp does, but for numbers that are not
// integers, which print with "%.17g" (jsoncpp would add ".0" to a whole
// value, so "id": 2.0 would come back as "2.0" instead of "2").
std::string text_of(const Json::Value& value)
{
    if (value.type() != Json::realValue)
        return value.asString();
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value.asDouble());
    return text;
}

// Members are looked up by static key, the lookup whose failure on a value
// that is neither an object nor null reads "in
// Json::Value::resolveReference(): requires objectValue".
FlashImageObj image_of(Json::Value& element)
{
    FlashImageObj image;
    image.order = element[Json::StaticString("order")].asUInt();
    image.path = text_of(element[Json::StaticString("path")]);
    return image;
}

void read_images(Json::Value& images, std::vector<FlashImageObj>& into)
{
    // An array in index order; an object in the byte order of its keys,
    // which is the order jsoncpp keeps its members in.
    if (!images.isArray() && !images.isObject())
        return;
    for (Json::Value& element : images)
        into.push_back(image_of(element));
}

}  // namespace

JsonCmd::JsonCmd(std::string body)
{
    parse(std::move(body));
}

void JsonCmd::parse(std::string body)
{
    json = std::move(body);
    Json::Value root;
    // Parsed in place: the text overload would parse a copy of the body.
    if (!Json::Reader().parse(json.data(), json.data() + json.size(), root, false))
        throw std::runtime_error("Json command parse failed, make sure it is valid json. ");
    id = text_of(root[Json::StaticString("id")]);
    type = text_of(root[Json::StaticString("type")]);
    for (const CommandType& known : command_types) {
        if (type != known.name)
            continue;
        // The compact form: the styled one indents every level of nesting
        // on a line of its own, so its size grows with the square of the
        // depth (a body of 2 MB nested 998 deep would take 3 GB).  The
        // script reads only the value.
        if (known.reads_properties)
            properties = Json::FastWriter().write(root[Json::StaticString("properties")]);
        if (known.reads_images)
            read_images(root[Json::StaticString("images")], images);
        if (known.reads_cmd)
            cmd = text_of(root[Json::StaticString("cmd")]);
        return;
    }
    throw std::runtime_error("Unknown command type. ");
}
