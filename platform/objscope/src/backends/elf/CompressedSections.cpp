/*
 * Recognises both forms of compressed debug section, by header flag or by name prefix, and lets
 * callers look one up under its plain name. The size check reads just the headers and a running
 * total, so it can run before any inflation, and it stops at the first claim that breaks a limit.
 */
#include "backends/elf/CompressedSections.h"

namespace objscope {
namespace elf {

namespace {

// zlib inflates one byte to 1032 at the most.
constexpr std::uint64_t kMaxRatio = 1032;

bool is_gnu_compressed(const std::string& name) { return name.compare(0, 8, ".zdebug_") == 0; }

std::uint64_t big_endian_64(const unsigned char* at) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | at[i];
  return value;
}

}  // namespace

bool is_compressed(const SectionHeader& section) {
  return section.has_bytes && ((section.header.sh_flags & SHF_COMPRESSED) || is_gnu_compressed(section.name));
}

std::string uncompressed_name(const std::string& name) {
  // Dropping two characters removes ".z", so ".zdebug_line" becomes ".debug_line".
  return is_gnu_compressed(name) ? "." + name.substr(2) : name;
}

std::size_t find_debug_section(const ElfImage& image, const char* name) {
  if (std::size_t index = image.find_name(name)) return index;
  return image.find_name((std::string(".z") + (name + 1)).c_str());
}

void check_compressed_sizes(const ElfImage& image) {
  std::uint64_t total = 0;
  const std::vector<SectionHeader>& sections = image.sections();
  for (std::size_t i = 1; i < sections.size(); ++i) {
    const SectionHeader& s = sections[i];
    if (!is_compressed(s)) continue;
    std::uint64_t claimed = 0;
    if (s.header.sh_flags & SHF_COMPRESSED) {
      GElf_Chdr header;
      if (!gelf_getchdr(elf_getscn(image.elf(), i), &header)) malformed("compressed section " + s.name + " has no header");
      claimed = header.ch_size;
    } else {
      // "ZLIB" and the inflated size, big-endian.
      const unsigned char* bytes = image.bytes(i);
      // The length test comes first, so that the four magic bytes and the eight size bytes exist
      // before they are read.
      if (s.header.sh_size < 12 || std::string(reinterpret_cast<const char*>(bytes), 4) != "ZLIB")
        malformed("compressed section " + s.name + " has no header");
      claimed = big_endian_64(bytes + 4);
    }
    // Dividing the claim avoids an overflowing product; rounding down lets 100 stored bytes claim
    // up to 104231. The subtraction cannot wrap, because total never passes the limit.
    if (claimed / kMaxRatio > s.header.sh_size || claimed > kMaxInflatedBytes - total)
      malformed("compressed section " + s.name + " claims " + std::to_string(claimed) + " bytes, more than its " +
                std::to_string(s.header.sh_size) + " bytes can hold or the reader takes");
    total += claimed;
  }
}

}  // namespace elf
}  // namespace objscope
