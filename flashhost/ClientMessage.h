// One frame on the front end's connection.
#pragma once

#include <string>
#include <vector>

struct ClientMessage {
    // The bytes of `text` for a frame being sent; the buffer being filled for
    // a frame being received.
    std::vector<char> data;
    // Header and body as text for a frame being sent (the log shows it);
    // empty for a frame being received.
    std::string text;

    ClientMessage() = default;
    explicit ClientMessage(std::string frame_text) : data(frame_text.begin(), frame_text.end()), text(std::move(frame_text)) {}
};
