#include "ReaderGeneration.h"

#include <cstdint>
#include <cstdio>

#include "kvx/kvx.h"

// A library of the legacy generation has no version export: the reference
// is weak, so that such a library still loads and the export reads as
// absent.
extern "C" std::uint32_t GetKVXAPIVersionNumber(void) __attribute__((weak));

namespace objtools {

namespace {

const char kOnlyCurrent[] = ": it is of the legacy generation, and this program reads only the current one";

}  // namespace

std::optional<std::string> reader_generation_refusal() {
  if (!GetKVXAPIVersionNumber) return std::string("the object-file reader offers no API version") + kOnlyCurrent;
  const std::uint32_t version = GetKVXAPIVersionNumber();
  if (version != 0) return std::nullopt;
  return std::string("the object-file reader reports API version 0") + kOnlyCurrent;
}

bool refuse_other_reader_generation() {
  const std::optional<std::string> refusal = reader_generation_refusal();
  if (!refusal) return false;
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s\n", refusal->c_str());
  return true;
}

}  // namespace objtools
