/*
 * Passes each piece to the stream at once and counts its bytes, refusing everything after the
 * piece that crosses the limit.
 */
#include "BoundedAnswer.h"

bool BoundedAnswer::write(std::string_view text) {
  if (m_cut) return false;
  // Cannot wrap, since m_written never passes m_limit.
  std::size_t room = m_limit - m_written;
  if (text.size() > room) {
    text = text.substr(0, room);
    m_cut = true;
  }
  std::fwrite(text.data(), 1, text.size(), m_out);
  m_written += text.size();
  return !m_cut;
}

void BoundedAnswer::finish() {
  if (m_cut)
    std::fprintf(m_out, "\n[ptype answer cut after %zu bytes]\n", m_limit);
  else
    std::fputc('\n', m_out);
}
