/*
 * Pins the exact bytes of the JSON replies, so a change in indentation, key order or the final
 * newline fails here.
 */
#include <gtest/gtest.h>

#include "Replies.h"

TEST(Replies, StyledFormWithSortedKeysAndStringIds)
{
    EXPECT_EQ(done_reply("7"), "{\n   \"id\" : \"7\",\n   \"state\" : \"done\"\n}\n");
    EXPECT_EQ(done_reply("7").size(), 39u);
    EXPECT_EQ(error_reply("a", "Unknown command type. "),
              "{\n   \"data\" : \"Unknown command type. \",\n   \"id\" : \"a\",\n   \"state\" : \"error\"\n}\n");
    // The percent is written unsigned: -1 appears as 4294967295.
    EXPECT_EQ(progress_reply("7", "text", uint32_t(-1)),
              "{\n   \"data\" : \"text\",\n   \"id\" : \"7\",\n   \"percent\" : 4294967295,\n   \"type\" : \"progress\"\n}\n");
    EXPECT_EQ(message_reply("7", "text", 3),
              "{\n   \"data\" : \"text\",\n   \"id\" : \"7\",\n   \"level\" : 3,\n   \"type\" : \"message\"\n}\n");
}

TEST(Replies, EscapesTextValues)
{
    EXPECT_EQ(message_reply("", "q\"b\\n\n\x01/", 0),
              "{\n   \"data\" : \"q\\\"b\\\\n\\n\\u0001/\",\n   \"id\" : \"\",\n   \"level\" : 0,\n   \"type\" : \"message\"\n}\n");
}
