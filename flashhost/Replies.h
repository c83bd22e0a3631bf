// The reply bodies sent to the front end: JSON objects in the styled written
// form, keys in ascending byte order, "id" always a JSON string.
#pragma once

#include <cstdint>
#include <string>

std::string progress_reply(const std::string& id, const std::string& text, uint32_t percent);
std::string message_reply(const std::string& id, const std::string& text, uint32_t level);
std::string done_reply(const std::string& id);
std::string error_reply(const std::string& id, const std::string& text);
