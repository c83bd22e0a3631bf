// One answer written to a stream as it is made, stopped at a fixed size: a
// longer answer is cut there and ends with a line that says so, so that one
// question can neither flood the output nor hold its whole text in memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "TypeDeclaration.h"

class BoundedAnswer : public DeclarationSink {
 public:
  static constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;

  explicit BoundedAnswer(std::FILE* out, std::size_t limit = kMaxBytes) : m_out(out), m_limit(limit) {}

  // Writes what still fits; false once the answer has been cut.
  bool write(std::string_view text) override;

  // Ends the answer: its line end, or after a cut a line end and the line
  // "[ptype answer cut after N bytes]".
  void finish();

  bool cut() const { return m_cut; }

 private:
  std::FILE* m_out;
  std::size_t m_limit;
  std::size_t m_written = 0;
  bool m_cut = false;
};
