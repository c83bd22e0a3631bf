// An index of values whose keys live elsewhere (a text, a type of a table,
// a merge key in an arena): the caller gives each key's hash and says
// whether a stored value has the key it looks for.  Open addressing in one
// array of (hash, value) slots: no allocation per entry, and a lookup
// touches one or two cache lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace objscope {
namespace model {

// Bytes hashed eight at a time (the texts of a large file run to tens of
// MiB), each word multiplied in, with the avalanche of a 64-bit finaliser,
// so that the low bits a table uses vary with every byte.
inline std::uint64_t hash_bytes(const void* data, std::size_t size, std::uint64_t seed = 0) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::uint64_t h = 0xcbf29ce484222325ull ^ seed ^ (size * 0x9e3779b97f4a7c15ull);
  for (; size >= 8; p += 8, size -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  if (size) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, size);
    h = (h ^ word) * 0xc4ceb9fe1a85ec53ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

inline std::uint64_t hash_text(std::string_view text, std::uint64_t seed = 0) {
  return hash_bytes(text.data(), text.size(), seed);
}

// Mixes a number into a hash.
inline std::uint64_t hash_mix(std::uint64_t h, std::uint64_t value) {
  h ^= value + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h *= 0xff51afd7ed558ccdull;
  return h ^ (h >> 32);
}

template <class Value>
class HashIndex {
 public:
  // The stored value with the key of `hash` that `same(value)` accepts,
  // or `none`.
  template <class Same>
  Value find(std::uint64_t hash, Same same, Value none) const {
    if (m_slots.empty()) return none;
    std::uint32_t tag = tag_of(hash);
    for (std::size_t at = tag & m_mask;; at = (at + 1) & m_mask) {
      const Slot& slot = m_slots[at];
      if (slot.tag == kEmpty) return none;
      if (slot.tag == tag && same(slot.value)) return slot.value;
    }
  }

  // Adds `value` under `hash` (the caller found none with its key).
  void insert(std::uint64_t hash, Value value) {
    if ((m_count + 1) * 4 > m_slots.size() * 3) grow();
    place(tag_of(hash), value);
    ++m_count;
  }

  std::size_t size() const { return m_count; }
  void clear() {
    std::vector<Slot>().swap(m_slots);
    m_mask = 0;
    m_count = 0;
  }

 private:
  struct Slot {
    Value value{};
    // Both halves of the hash: where the slot goes, and a first check;
    // kEmpty in a slot that holds nothing.
    std::uint32_t tag = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = 0;

  static std::uint32_t tag_of(std::uint64_t hash) {
    std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32) ^ static_cast<std::uint32_t>(hash);
    return tag == kEmpty ? 1 : tag;
  }

  void place(std::uint32_t tag, Value value) {
    std::size_t at = tag & m_mask;
    while (m_slots[at].tag != kEmpty) at = (at + 1) & m_mask;
    m_slots[at].value = value;
    m_slots[at].tag = tag;
  }

  void grow() {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.resize(old.empty() ? 64 : old.size() * 2);
    m_mask = m_slots.size() - 1;
    for (const Slot& slot : old)
      if (slot.tag != kEmpty) place(slot.tag, slot.value);
  }

  std::vector<Slot> m_slots;
  std::size_t m_mask = 0;
  std::size_t m_count = 0;
};

}  // namespace model
}  // namespace objscope
