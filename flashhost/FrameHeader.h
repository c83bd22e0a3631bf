// The 8-byte length header in front of every body on the front end's
// connection: the body length in ASCII decimal, padded with "0" on the left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t header_length = 8;
// The largest body a received header may announce: the largest 8-digit value.
constexpr uint32_t max_received_body_length = 99'999'999;
// The largest reply body that is sent: its length must fit 7 digits.
constexpr std::size_t max_sent_body_length = 9'999'999;

// The length announced by the 8 header bytes (zero bytes included): one
// leading "+" or "-", then decimal digits only; after a "-" the value negated
// modulo 2^32. Gives 0 for a header that does not decode and for one that
// announces more than max_received_body_length, so a hostile header can never
// size a buffer.
uint32_t decode_header(const char* header);

// The frame text for a reply body: its header and the body, or an empty text
// for a body longer than max_sent_body_length (such a reply is not sent).
std::string encode_header(const std::string& body);
