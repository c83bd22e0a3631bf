#include "model/TextPool.h"

namespace objscope {
namespace model {

TextRef TextPool::keep(std::string_view text) { return keep(text, hash_text(text)); }

TextRef TextPool::keep(std::string_view text, std::uint64_t hash) {
  // A text ends at its first zero byte, as its readers see it.
  std::size_t end = text.find('\0');
  if (end != std::string_view::npos) {
    text = text.substr(0, end);
    hash = hash_text(text);
  }
  // `text` has no zero byte: a kept text that agrees with it up to its
  // size and ends there is `text`.
  const char* found = m_kept.find(
      hash,
      [&](const char* kept) {
        return std::strncmp(kept, text.data(), text.size()) == 0 && kept[text.size()] == '\0';
      },
      nullptr);
  if (found) return TextRef(found);
  char* copy = allocate(text.size() + 1);
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  m_kept.insert(hash, copy);
  return TextRef(copy);
}

char* TextPool::allocate(std::size_t size) {
  if (size > kLongText) {  // a long text gets a block of its own
    m_blocks.emplace_back(new char[size]);
    return m_blocks.back().get();
  }
  if (size > m_room) {
    m_blocks.emplace_back(new char[kBlockSize]);
    m_next = m_blocks.back().get();
    m_room = kBlockSize;
  }
  char* at = m_next;
  m_next += size;
  m_room -= size;
  return at;
}

}  // namespace model
}  // namespace objscope
