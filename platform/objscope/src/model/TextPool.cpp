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
  TextId found = m_kept.find(
      hash,
      [&](TextId id) {
        const char* kept = text_of(id);
        return std::strncmp(kept, text.data(), text.size()) == 0 && kept[text.size()] == '\0';
      },
      kNotKept);
  if (found != kNotKept) return TextRef(text_of(found));
  TextId id = 0;
  bool named = false;
  char* copy = allocate(text.size() + 1, id, named);
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  if (named) m_kept.insert(hash, id);
  return TextRef(copy);
}

char* TextPool::allocate(std::size_t size, TextId& id, bool& named) {
  std::size_t block = 0;
  char* at = nullptr;
  if (size > kLongText) {  // a long text gets a block of its own
    m_blocks.emplace_back(new char[size]);
    block = m_blocks.size() - 1;
    at = m_blocks.back().get();
  } else {
    if (size > m_room) {
      m_blocks.emplace_back(new char[kBlockSize]);
      m_block = m_blocks.size() - 1;
      m_next = m_blocks.back().get();
      m_room = kBlockSize;
    }
    block = m_block;
    at = m_next;
    m_next += size;
    m_room -= size;
  }
  // The last block number is left out: its last offset would make kNotKept.
  named = block + 1 < kMaxBlocks;
  if (named) id = static_cast<TextId>(block << kOffsetBits | static_cast<std::size_t>(at - m_blocks[block].get()));
  return at;
}

}  // namespace model
}  // namespace objscope
