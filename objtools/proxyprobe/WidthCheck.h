// Whether a 64-bit value survives conversion to a reader generation's type.
#pragma once

#include <cstdint>

template <class T>
bool fits_in(std::uint64_t value) {
  return static_cast<std::uint64_t>(static_cast<T>(value)) == value;
}
