// Texts of the model.  A TextRef points at a text that lives as long as the
// model: in the file's own bytes (ELF string tables), or in the model's
// TextPool, which keeps each distinct text once (names of locals, source
// file names and the like repeat a great deal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/HashIndex.h"

namespace objscope {
namespace model {

class TextRef {
 public:
  TextRef() = default;
  // `text` (null: none) must outlive the model.
  explicit TextRef(const char* text) : m_text(text) {}

  const char* c_str() const { return m_text; }  // null when absent
  explicit operator bool() const { return m_text != nullptr; }
  std::string_view view() const { return m_text ? std::string_view(m_text) : std::string_view(); }
  bool empty() const { return !m_text || !*m_text; }

 private:
  const char* m_text = nullptr;
};

inline bool operator==(TextRef a, TextRef b) {
  return a.c_str() == b.c_str() || (a && b && std::strcmp(a.c_str(), b.c_str()) == 0);
}
inline bool operator!=(TextRef a, TextRef b) { return !(a == b); }

class TextPool {
 public:
  TextPool() = default;
  TextPool(const TextPool&) = delete;
  TextPool& operator=(const TextPool&) = delete;

  // The pool's copy of `text` (one per distinct text).
  TextRef keep(std::string_view text);
  TextRef keep(const char* text) { return text ? keep(std::string_view(text)) : TextRef(); }
  // The same, with the text's hash_text already known.
  TextRef keep(std::string_view text, std::uint64_t hash);
  // Gives back the memory of the index that finds kept texts: the texts
  // stay, and a text kept after this is kept again even when it is there.
  void forget_index() { m_kept.clear(); }

 private:
  // Where a kept text lives: its block's number in the high half, its
  // offset in the block in the low half.  Four bytes, so that the index
  // takes eight a slot.
  typedef std::uint32_t TextId;
  static constexpr unsigned kOffsetBits = 16;
  static constexpr std::size_t kMaxBlocks = std::size_t(1) << (32 - kOffsetBits);
  static constexpr TextId kNotKept = ~TextId(0);  // not an id: see allocate
  // Room for `size` bytes, and its id in `id` when `named`: not when the
  // pool has more blocks than ids name (such texts are kept, not indexed).
  char* allocate(std::size_t size, TextId& id, bool& named);
  const char* text_of(TextId id) const {
    return m_blocks[id >> kOffsetBits].get() + (id & ((TextId(1) << kOffsetBits) - 1));
  }

  static constexpr std::size_t kBlockSize = std::size_t(1) << kOffsetBits;
  // Longer texts get blocks of their own, so that a block leaves little
  // room unused when the next text does not fit.
  static constexpr std::size_t kLongText = 1024;
  std::vector<std::unique_ptr<char[]>> m_blocks;
  std::size_t m_block = 0;  // the block that short texts go into
  char* m_next = nullptr;
  std::size_t m_room = 0;
  HashIndex<TextId> m_kept;  // the kept texts, each ending at its zero byte
};

}  // namespace model
}  // namespace objscope
