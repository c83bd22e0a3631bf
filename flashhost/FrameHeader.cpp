/*
 * Turns the 8 header bytes into a body length and a reply body into a frame, reporting refusal
 * through the result itself: 0 or an empty text.
 */
#include "FrameHeader.h"

#include <cstdio>

uint32_t decode_header(const char* header)
{
    std::size_t i = 0;
    const bool negative = header[0] == '-';
    if (header[0] == '-' || header[0] == '+')
        i = 1;
    if (i == header_length)
        return 0;
    uint32_t value = 0;
    for (; i < header_length; ++i) {
        const char c = header[i];
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + uint32_t(c - '0');
    }
    // "-0000005" gives 5, which wraps to 4294967291; that is over the limit, so the result is 0.
    if (negative)
        value = uint32_t(0) - value;
    return value > max_received_body_length ? 0 : value;
}

std::string encode_header(const std::string& body)
{
    if (body.size() > max_sent_body_length)
        return std::string();
    char header[header_length + 1];
    std::snprintf(header, sizeof header, "%08zu", body.size());
    return std::string(header, header_length) + body;
}
