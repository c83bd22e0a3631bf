/*
 * Pins the eight-byte decimal length header in both directions: a refused header decodes to 0,
 * just as a real zero length does, and a body over the limit encodes to an empty string.
 */
#include <gtest/gtest.h>

#include <string>

#include "FrameHeader.h"

TEST(FrameHeader, DecodesTheHeaderTable)
{
    struct Case {
        std::string header;
        uint32_t length;
    };
    // Explicit sizes keep the zero bytes, where a plain literal would end. The literal is split
    // because \0012 would read as the octal escape \001.
    const Case cases[] = {
        {"00000012", 12},
        {"+0000012", 12},
        {"99999999", 99999999},
        {"00000000", 0},
        {"-0000000", 0},
        {"+0000000", 0},
        {" 0000012", 0},
        {"0000a012", 0},
        {"0000012 ", 0},
        {std::string("0000\0" "012", 8), 0},
        {std::string(8, '\0'), 0},
        {"++000012", 0},
        {"+-000012", 0},
        // A negative length wraps to more than any accepted body: refused.
        {"-0000001", 0},
        {"-9999999", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_header(c.header.data()), c.length) << '"' << c.header << '"';
}

TEST(FrameHeader, EncodesEightDigitsOrNothing)
{
    EXPECT_EQ(encode_header("abc"), "00000003abc");
    EXPECT_EQ(encode_header(""), "00000000");
    const std::string largest(max_sent_body_length, 'x');
    EXPECT_EQ(encode_header(largest), "09999999" + largest);
    EXPECT_EQ(encode_header(std::string(max_sent_body_length + 1, 'x')), "");
}
