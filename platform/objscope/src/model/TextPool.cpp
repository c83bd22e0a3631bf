#include "model/TextPool.h"

namespace objscope {
namespace model {

TextRef TextPool::keep(std::string_view text) {
  auto found = m_kept.find(text);
  if (found != m_kept.end()) return TextRef(found->data());
  char* copy = allocate(text.size() + 1);
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  m_kept.insert(std::string_view(copy, text.size()));
  return TextRef(copy);
}

char* TextPool::allocate(std::size_t size) {
  if (size > kBlockSize / 4) {  // a long text gets a block of its own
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
