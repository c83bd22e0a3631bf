#include "model/ObjectModel.h"

namespace objscope {
namespace model {

std::size_t ObjectFile::line_count(const Function& f) const {
  std::size_t count = 0;
  for (const Run& span : Span<Run>(line_spans, f.line_spans)) count += span.count;
  return count;
}

const LineRow* ObjectFile::line_at(const Function& f, long long index) const {
  if (index < 0) return nullptr;
  std::size_t left = static_cast<std::size_t>(index);
  for (const Run& span : Span<Run>(line_spans, f.line_spans)) {
    if (left < span.count) return &line_rows[span.first + left];
    left -= span.count;
  }
  return nullptr;
}

}  // namespace model
}  // namespace objscope
