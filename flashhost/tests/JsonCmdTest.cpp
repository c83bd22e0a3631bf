/*
 * Checks how a JSON body becomes the members of a JsonCmd: the id in its text form, the failure
 * texts, and which members each command type reads. Bodies go in through the constructor where
 * parsing should succeed. Where it should fail they go through parse() on an existing object, so
 * that what was read before the failure can still be inspected.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <json/reader.h>
#include <json/value.h>

#include "JsonCmd.h"

namespace {

// The failure text of parsing `body`, or "" when it parses.
std::string failure_of(const std::string& body, JsonCmd& cmd)
{
    try {
        // Parsing into the caller's object keeps the members read before a throw; a constructor
        // that throws would leave no object to look at.
        cmd.parse(body);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(JsonCmd, IdsOfEveryType)
{
    struct Case {
        const char* id_json;
        const char* id;
    };
    // Seventeen significant digits expose the nearest double, so 0.1 becomes 0.10000000000000001.
    // The largest unsigned 64-bit integer keeps all its digits because it is never turned into a
    // double.
    const Case cases[] = {
        {"7", "7"},     {"\"a\"", "a"},  {"true", "true"}, {"false", "false"},      {"1.5", "1.5"},
        {"0.1", "0.10000000000000001"},  {"-3", "-3"},     {"null", ""},            {"18446744073709551615", "18446744073709551615"},
        // Numbers that are not integers print with "%.17g": no ".0" is added.
        {"2.0", "2"},   {"1e5", "100000"}, {"-0.0", "-0"},  {"1e300", "1.0000000000000001e+300"},
    };
    for (const Case& c : cases) {
        const JsonCmd cmd(std::string("{\"id\":") + c.id_json + ",\"type\":\"set_cancel\"}");
        EXPECT_EQ(cmd.id, c.id) << c.id_json;
    }
    // A missing id gives the same empty text as a null one.
    EXPECT_EQ(JsonCmd("{\"type\":\"set_cancel\"}").id, "");
}

TEST(JsonCmd, FailuresAndTheIdReadBeforeThem)
{
    struct Case {
        const char* body;
        const char* failure;
        const char* id;
    };
    // The id column shows the order of reading: the id comes before the type, and the type before
    // the images, so a bad type or image still leaves the id known for an error reply. A null body
    // acts as an object without members and fails only at the type. The three range texts differ
    // by how the number is stored: -1 is signed, 4294967296 (one above the 32-bit maximum) is
    // unsigned, and 1e10 is a double.
    const Case cases[] = {
        {"terminate\n", "Json command parse failed, make sure it is valid json. ", ""},
        {"", "Json command parse failed, make sure it is valid json. ", ""},
        {"[1,2]", "in Json::Value::resolveReference(): requires objectValue", ""},
        {"\"text\"", "in Json::Value::resolveReference(): requires objectValue", ""},
        {"{\"id\":[1],\"type\":\"set_cancel\"}", "Type is not convertible to string", ""},
        {"{\"id\":\"a\",\"type\":\"x\"}", "Unknown command type. ", "a"},
        {"{\"id\":\"a\"}", "Unknown command type. ", "a"},
        {"null", "Unknown command type. ", ""},
        {"{\"id\":\"a\",\"type\":{}}", "Type is not convertible to string", "a"},
        {"{\"id\":\"b\",\"type\":\"load_images\",\"images\":[{\"order\":-1}]}", "LargestInt out of UInt range", "b"},
        {"{\"id\":\"b\",\"type\":\"load_images\",\"images\":[{\"order\":4294967296}]}", "LargestUInt out of UInt range", "b"},
        {"{\"id\":\"b\",\"type\":\"load_images\",\"images\":[{\"order\":1e10}]}", "double out of UInt range", "b"},
        {"{\"id\":\"b\",\"type\":\"load_images\",\"images\":[{\"order\":\"1\"}]}", "Value is not convertible to UInt.", "b"},
        {"{\"id\":\"b\",\"type\":\"load_images\",\"images\":[3]}", "in Json::Value::resolveReference(): requires objectValue", "b"},
        {"{\"id\":\"b\",\"type\":\"load_images\",\"images\":[{\"path\":[]}]}", "Type is not convertible to string", "b"},
        {"{\"id\":\"c\",\"type\":\"exec_command\",\"cmd\":{}}", "Type is not convertible to string", "c"},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so that an id from the case before cannot pass for one
        // read now.
        JsonCmd cmd;
        EXPECT_EQ(failure_of(c.body, cmd), c.failure) << c.body;
        EXPECT_EQ(cmd.id, c.id) << c.body;
    }
    JsonCmd deep;
    // Nesting this deep makes the JSON reader itself throw, so its own text comes through and not
    // the one for invalid JSON.
    EXPECT_EQ(failure_of(std::string(100000, '['), deep), "Exceeded stackLimit in readValue().");
}

TEST(JsonCmd, LoadImagesReadsPropertiesAndImagesInOrder)
{
    // The images are an object here, and its members are visited in sorted key order: a, b, c,
    // although b is written first. Text after the closing brace is ignored.
    const JsonCmd cmd(
        "// a comment first\n{\"id\":1,\"type\":\"load_images\",\"properties\":{\"k\":[1]},"
        "\"images\":{\"b\":{\"path\":\"pb\",\"order\":2},\"a\":{\"path\":\"pa\",\"order\":3.9},\"c\":null}} trailing");
    EXPECT_EQ(cmd.type, "load_images");
    EXPECT_EQ(cmd.properties, "{\"k\":[1]}\n");
    ASSERT_EQ(cmd.images.size(), 3u);
    EXPECT_EQ(cmd.images[0].path, "pa");
    // The fraction is cut off, not rounded: 3.9 becomes 3.
    EXPECT_EQ(cmd.images[0].order, 3u);
    EXPECT_EQ(cmd.images[1].path, "pb");
    EXPECT_EQ(cmd.images[1].order, 2u);
    // A null image still takes its place in the list, with an empty path and order 0.
    EXPECT_EQ(cmd.images[2].path, "");
    EXPECT_EQ(cmd.images[2].order, 0u);
    EXPECT_EQ(cmd.cmd, "");

    const JsonCmd bare("{\"type\":\"load_images\",\"images\":\"p\"}");
    // Missing properties are written out as a JSON null, and a plain string as images yields no
    // entries.
    EXPECT_EQ(bare.properties, "null\n");
    EXPECT_TRUE(bare.images.empty());
}

TEST(JsonCmd, PropertiesTextGrowsWithTheBodyOnly)
{
    // Ten arrays nested 998 deep: a body of 20 kB, whose properties text
    // must hold the same value in no more room than the body takes.
    const std::string chain = std::string(998, '[') + std::string(998, ']');
    std::string properties = "[" + chain;
    for (int i = 1; i < 10; ++i)
        properties += "," + chain;
    properties += "]";
    const std::string body = "{\"type\":\"exec_command\",\"properties\":" + properties + "}";
    const JsonCmd cmd(body);
    // An indented form would fail here, since its leading blanks grow with the square of the
    // depth. The type member and braces around the properties leave room for the newline that ends
    // the text.
    EXPECT_LE(cmd.properties.size(), body.size());
    Json::Value written, given;
    ASSERT_TRUE(Json::Reader().parse(cmd.properties, written, false));
    ASSERT_TRUE(Json::Reader().parse(properties, given, false));
    // Compares parsed values, so the spacing of the written text does not matter.
    EXPECT_EQ(written, given);
}

TEST(JsonCmd, ExecCommandAndSetCancelReadOnlyTheirMembers)
{
    const JsonCmd exec("{\"type\":\"exec_command\",\"cmd\":\"erase\",\"images\":[{\"path\":\"x\"}]}");
    EXPECT_EQ(exec.cmd, "erase");
    EXPECT_EQ(JsonCmd("{\"type\":\"exec_command\",\"cmd\":4.0}").cmd, "4");
    EXPECT_EQ(JsonCmd("{\"type\":\"load_images\",\"images\":[{\"path\":2.50}]}").images.at(0).path, "2.5");
    EXPECT_EQ(exec.properties, "null\n");
    EXPECT_TRUE(exec.images.empty());

    // An object as cmd fails for exec_command, so getting through shows that set_cancel never
    // converts it. Properties stay empty, not even "null", because they are not read either.
    const JsonCmd cancel("/* c */ {\"type\":\"set_cancel\",\"cmd\":{},\"properties\":1}");
    EXPECT_EQ(cancel.type, "set_cancel");
    EXPECT_EQ(cancel.cmd, "");
    EXPECT_EQ(cancel.properties, "");
}
