/*
 * Looks up commands and families by binary search, so both tables must be sorted by key; an absent
 * key gives null.
 */
#include "CommandTable.h"

#include <algorithm>

namespace readerprobe {

const CodedCommand* CommandTable::find(int code) const {
  auto it = std::lower_bound(begin(), end(), code,
                             [](const CodedCommand& c, int wanted) { return c.code < wanted; });
  // The end test comes first because end() must not be dereferenced.
  return it != end() && it->code == code ? it : nullptr;
}

const CommandFamily* FamilyTable::find(char letter) const {
  auto it = std::lower_bound(begin(), end(), letter,
                             [](const CommandFamily& f, char wanted) { return f.letter < wanted; });
  return it != end() && it->letter == letter ? it : nullptr;
}

}  // namespace readerprobe
