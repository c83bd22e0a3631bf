/*
 * Keeps equal places and empty type lists from taking up extra table entries, and reads a
 * function's line rows across its spans as one sequence.
 */
#include "model/ObjectModel.h"

namespace objscope {
namespace model {

std::uint32_t ObjectFile::place(const Location& where) {
  Place p = Place::of(where);
  auto key = std::make_tuple(static_cast<int>(p.kind), p.reg, p.value);
  auto known = m_place_ids.find(key);
  if (known != m_place_ids.end()) return known->second;
  std::uint32_t index = static_cast<std::uint32_t>(places.size());
  places.push_back(p);
  m_place_ids.emplace(key, index);
  return index;
}

void ObjectFile::set_lists(Type& type, const TypeLists& lists) {
  if (lists.empty()) {
    type.lists = Type::kNoLists;
    return;
  }
  type.lists = static_cast<std::uint32_t>(type_lists.size());
  type_lists.push_back(lists);
}

std::size_t ObjectFile::line_count(const Function& f) const {
  std::size_t count = 0;
  for (const Run& span : Span<Run>(line_spans, f.line_spans)) count += span.count;
  return count;
}

const LineRow* ObjectFile::line_at(const Function& f, long long index) const {
  if (index < 0) return nullptr;
  std::size_t left = static_cast<std::size_t>(index);
  // With spans of 3 and 4 rows, index 5 leaves 2 after the first span and gives the third row of
  // the second; index 7 runs past both and gives null.
  for (const Run& span : Span<Run>(line_spans, f.line_spans)) {
    if (left < span.count) return &line_rows[span.first + left];
    left -= span.count;
  }
  return nullptr;
}

}  // namespace model
}  // namespace objscope
