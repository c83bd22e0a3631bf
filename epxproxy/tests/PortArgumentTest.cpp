// The port argument: one optional sign, decimal digits, at most 65535.
#include <gtest/gtest.h>

#include <stdexcept>

#include "PortArgument.h"

namespace {

using EPXRemoteProxy::ParsePort;

// The argument stands at index 1. The third entry lies beyond the argc of 2, so it must not affect
// the port.
uint16_t Parse(const char* arg) {
    const char* argv[] = {"epxproxy", arg, "ignored"};
    return ParsePort(2, argv);
}

TEST(ParsePort, NoArgumentIsZero) {
    const char* argv[] = {"epxproxy"};
    EXPECT_EQ(ParsePort(1, argv), 0);
}

TEST(ParsePort, AcceptedForms) {
    const struct {
        const char* arg;
        // A minus sign wraps the value modulo 65536: "-1" gives 65536 - 1 = 65535, and "-65535"
        // gives 65536 - 65535 = 1.
        uint16_t port;
    } cases[] = {
        {"0", 0}, {"4000", 4000}, {"+4000", 4000}, {"-1", 65535}, {"65535", 65535},
        {"-65535", 1}, {"-0", 0}, {"007", 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.arg), c.port) << c.arg;
    }
}

TEST(ParsePort, RefusedForms) {
    // The limit applies to the digits before the sign does: "-65536" would wrap to 0, yet it is
    // refused just like "65536".
    for (const char* arg : {"65536", "-65536", "12ab", "", " 1", "1 ", "+", "-", "+-1", "--1", "0x10", "1.0",
                            "99999999999999999999999"}) {
        try {
            Parse(arg);
            ADD_FAILURE() << "accepted \"" << arg << "\"";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "bad lexical cast: source type value could not be interpreted as target") << arg;
        }
    }
}

}  // namespace
