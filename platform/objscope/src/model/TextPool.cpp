#include "model/TextPool.h"

namespace objscope {
namespace model {

TextRef TextPool::keep(std::string_view text) { return keep(text, hash_text(text)); }

TextRef TextPool::keep(std::string_view text, std::uint64_t hash) {
  Kept found = m_kept.find(
      hash,
      [&](const Kept& k) { return k.size == text.size() && std::memcmp(k.text, text.data(), text.size()) == 0; },
      Kept{nullptr, 0});
  if (found.text) return TextRef(found.text);
  char* copy = allocate(text.size() + 1);
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  m_kept.insert(hash, Kept{copy, text.size()});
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
