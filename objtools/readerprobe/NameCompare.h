// How check commands compare the names the reader reports with the names
// of a script line.  The reader's absent names (null) read as "".
#pragma once

#include <string_view>

namespace readerprobe {

inline const char* text_or_empty(const char* text) {
  return text ? text : "";
}

// The reader's name matches when it equals the expected name, or is an
// underscore followed by exactly the expected name.
inline bool matches_underscore_tolerant(const char* actual, std::string_view expected) {
  std::string_view name = text_or_empty(actual);
  return name == expected || (!name.empty() && name[0] == '_' && name.substr(1) == expected);
}

}  // namespace readerprobe
