// libFuzzer target for the `ar` archive reader on its own: any bytes as an
// archive.  An archive that is accepted must be safe to index: every member
// lies inside the bytes behind its header and is found again by its name,
// by its name behind a folder (when the name holds no slash of its own) and
// by its offset, and every symbol names a
// member and is found again by its name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/ArchiveReader.h"
#include "kvx/kvx_common.h"

namespace {

constexpr std::size_t kHeaderSize = 60;

void check_members(const objscope::ArchiveReader& reader, std::size_t size, const std::uint8_t* data) {
  for (const objscope::ArchiveReader::Member& member : reader.members()) {
    if (member.name.empty() || member.data_offset < member.header_offset + kHeaderSize ||
        member.data_offset > size || member.size > size - member.data_offset)
      __builtin_trap();
    const objscope::ArchiveReader::Member* named = reader.find_member(member.name);
    if (!named || named->name != member.name) __builtin_trap();
    if (member.name.find('/') == std::string::npos) {
      // (A member may carry that whole path as its name: it is found first.)
      const std::string path = "folder/" + member.name;
      const objscope::ArchiveReader::Member* behind = reader.find_member(path);
      if (!behind || (behind->name != member.name && behind->name != path)) __builtin_trap();
    }
    if (reader.member_at(member.header_offset) != &member) __builtin_trap();
    objscope::ImageView bytes = reader.bytes_of(member);
    if (bytes.size != member.size || (member.size && std::memcmp(bytes.data, data + member.data_offset, member.size)))
      __builtin_trap();
    reader.display_name(member);
  }
}

void check_symbols(const objscope::ArchiveReader& reader) {
  const std::vector<objscope::ArchiveReader::Symbol>& symbols = reader.symbols();
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (!reader.member_at(symbols[i].member_offset)) __builtin_trap();
    int found = reader.find_symbol(symbols[i].name);
    if (found < 0 || static_cast<std::size_t>(found) > i || symbols[found].name != symbols[i].name) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  objscope::ArchiveReader reader;
  int code = reader.parse(objscope::FileImage::hold(std::vector<unsigned char>(data, data + size)));
  if (code != kvx_ok) {
    if (reader.is_open() || reader.error_text().empty()) __builtin_trap();  // a refusal says why
    return 0;
  }
  if (!reader.is_open()) __builtin_trap();
  check_members(reader, size, data);
  check_symbols(reader);
  return 0;
}
