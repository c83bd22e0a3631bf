/*
 * Turns the optional first argument into a 16-bit port, digit by digit, refusing anything else by
 * exception.
 */
#include "PortArgument.h"

#include <stdexcept>

namespace EPXRemoteProxy {

const char* const kBadPortText = "bad lexical cast: source type value could not be interpreted as target";

uint16_t ParsePort(int argc, const char* const* argv) {
    if (argc < 2) return 0;
    const char* p = argv[1];
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    // Refuses an empty argument and a lone sign.
    if (*p == '\0') throw std::runtime_error(kBadPortText);
    uint32_t value = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') throw std::runtime_error(kBadPortText);
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        // Checked after each digit, so value stays far below overflow however long the argument
        // is.
        if (value > 65535) throw std::runtime_error(kBadPortText);
    }
    return static_cast<uint16_t>(negative ? (65536 - value) % 65536 : value);
}

}  // namespace EPXRemoteProxy
