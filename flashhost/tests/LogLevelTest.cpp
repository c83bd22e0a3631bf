/*
 * Pins the parsing of a log level: an optional sign and decimal digits within the int32_t range
 * give their value, while null, blanks, stray characters and overflow, such as 2147483648, all
 * give 0.
 */
#include <gtest/gtest.h>

#include "LogLevel.h"

TEST(LogLevel, DecimalTextsAndEverythingElse)
{
    struct Case {
        const char* text;
        int32_t level;
    };
    const Case cases[] = {
        {nullptr, 0},        {"0", 0},     {"1", 1},          {"-1", -1},         {"+2", 2},
        {"2147483647", 2147483647},        {"-2147483648", INT32_MIN},            {"2147483648", 0},
        {"-2147483649", 0},  {"", 0},      {"+", 0},          {"-", 0},           {" 1", 0},
        {"1 ", 0},           {"yes", 0},   {"1a", 0},         {"+-1", 0},         {"99999999999999999999", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_console_log_level(c.text), c.level) << (c.text ? c.text : "(unset)");
}
