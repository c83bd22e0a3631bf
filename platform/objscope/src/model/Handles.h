// Deterministic handles: a kind tag in bits 28-31 and the 1-based position
// of the object in its table in bits 0-27.  Bits 32-63 are always 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace objscope {
namespace handles {

constexpr std::uint64_t kSymbolTag = 0x10000000u;
constexpr std::uint64_t kTypeTag = 0x20000000u;
constexpr std::uint64_t kLoopTag = 0x30000000u;
constexpr std::uint64_t kTagMask = 0xF0000000u;
constexpr std::uint64_t kIndexMask = 0x0FFFFFFFu;
// The largest table a handle can address; loaders refuse larger ones.
constexpr std::size_t kMaxObjects = kIndexMask - 1;
constexpr std::size_t kInvalid = static_cast<std::size_t>(-1);

inline std::uint64_t make(std::uint64_t tag, std::size_t index) {
  return tag | (static_cast<std::uint64_t>(index) + 1);
}
inline std::uint64_t symbol(std::size_t index) { return make(kSymbolTag, index); }
inline std::uint64_t type(std::size_t index) { return make(kTypeTag, index); }
inline std::uint64_t loop(std::size_t index) { return make(kLoopTag, index); }

// The table position of `handle`, or kInvalid when it is 0, of another
// kind, or beyond `count`.
inline std::size_t decode(std::uint64_t handle, std::uint64_t tag, std::size_t count) {
  if ((handle & ~(kTagMask | kIndexMask)) != 0 || (handle & kTagMask) != tag) return kInvalid;
  std::uint64_t position = handle & kIndexMask;
  if (position == 0 || position > count) return kInvalid;
  return static_cast<std::size_t>(position - 1);
}

}  // namespace handles
}  // namespace objscope
