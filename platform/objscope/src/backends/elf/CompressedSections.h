// Compressed debug sections: SHF_COMPRESSED ones (gcc -gz, objcopy
// --compress-debug-sections, the debug files of distributions) and the
// older GNU ".zdebug_*" ones.  The size a section claims once inflated is
// checked before anything inflates it: no more than zlib can give from the
// bytes there, and no more than the reader's limit for all of them.
#pragma once

#include <cstdint>
#include <string>

#include "backends/elf/ElfImage.h"

namespace objscope {
namespace elf {

// Inflated debug sections of one file, at most (bytes).
constexpr std::uint64_t kMaxInflatedBytes = std::uint64_t{1} << 31;

bool is_compressed(const SectionHeader& section);
// ".debug_info" for ".zdebug_info", the name itself otherwise.
std::string uncompressed_name(const std::string& name);
// The index of the section that holds debug section `name` (".debug_info"),
// compressed or not, or 0.
std::size_t find_debug_section(const ElfImage& image, const char* name);
// Refuses a file whose compressed sections claim more than they can hold.
void check_compressed_sizes(const ElfImage& image);

}  // namespace elf
}  // namespace objscope
