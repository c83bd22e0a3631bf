/*
 * Indexes an ar archive held in memory, so that members can be found by name, by header offset or
 * through the archive's symbol table. Opening maps the file and hands the image to the parser,
 * which walks the member headers once, filling the member list, the symbol list and the long-name
 * table. The lookups then search those lists, and a member's bytes are a view into the shared
 * image rather than a copy. Failures leave their text in the reader and return the error number.
 */
#include "archive/ArchiveReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/ReaderCore.h"
#include "kvx/kvx_common.h"

namespace objscope {

namespace {

constexpr char kMagic[] = "!<arch>\n";
// One less than the array, whose last byte is the string's terminating zero.
constexpr std::size_t kMagicSize = 8;
constexpr std::size_t kHeaderSize = 60;

// A right-padded decimal header field; false unless it is digits then blanks.
bool decimal_field(const char* field, std::size_t width, std::uint64_t& value) {
  value = 0;
  std::size_t i = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '9'; ++i) {
    // The limit is the largest value that can take one more digit, even a 9, without wrapping.
    if (value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<unsigned>(field[i] - '0');
  }
  // A blank field is an error, not zero.
  if (i == 0) return false;
  for (; i < width; ++i)
    if (field[i] != ' ') return false;
  return true;
}

std::string trim_right(const char* field, std::size_t width) {
  std::size_t n = width;
  while (n > 0 && field[n - 1] == ' ') --n;
  return std::string(field, n);
}

std::uint64_t big_endian(const unsigned char* p, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = value << 8 | p[i];
  return value;
}

}  // namespace

// Returns the code it is given, so a caller can record the text and leave in one statement.
int ArchiveReader::fail(int code, const std::string& text) {
  m_error = m_path.empty() ? text : m_path + ": " + text;
  return code;
}

int ArchiveReader::open(const char* path) {
  m_open = false;
  m_path = path ? path : "";
  if (!path || !*path) return fail(kvx_err_no_file_name, "no archive name given");
  int code = kvx_ok;
  std::string reason;
  std::shared_ptr<const FileImage> image = FileImage::map(path, code, reason);
  if (!image) {
    if (code == kvx_err_too_large) reason = "archive larger than " + std::to_string(kMaxFileSize) + " bytes";
    return fail(code, reason);
  }
  return parse(std::move(image));
}

// Starts by dropping the previous index, so member pointers from an earlier parse become invalid.
// The reader counts as open only when the whole archive has passed; after a failure the lists may
// hold what was read up to that point.
int ArchiveReader::parse(std::shared_ptr<const FileImage> image) {
  m_open = false;
  m_image = std::move(image);
  const unsigned char* const bytes = m_image->data();
  const std::size_t total = m_image->size();
  m_members.clear();
  m_symbols.clear();
  m_long_names.clear();
  if (total < kMagicSize || std::memcmp(bytes, kMagic, kMagicSize) != 0)
    return fail(kvx_err_not_archive, "not an ar archive");
  std::size_t pos = kMagicSize;
  while (pos < total) {
    if (total - pos < kHeaderSize)
      return fail(kvx_err_not_archive, "truncated member header at offset " + std::to_string(pos));
    const char* header = reinterpret_cast<const char*>(bytes + pos);
    std::uint64_t size = 0;
    // The header ends in a backquote and a newline at bytes 58 and 59; the size is the
    // ten-character decimal field at byte 48.
    if (header[58] != '`' || header[59] != '\n' || !decimal_field(header + 48, 10, size))
      return fail(kvx_err_not_archive, "malformed member header at offset " + std::to_string(pos));
    std::size_t data = pos + kHeaderSize;
    // Compared with what is left instead of adding to the offset, since a huge size would wrap the
    // sum. The header check above keeps the subtraction from going below zero.
    if (size > total - data)
      return fail(kvx_err_not_archive, "member at offset " + std::to_string(pos) + " extends past the end");
    const unsigned char* body = bytes + data;
    std::string raw = trim_right(header, 16);
    if (raw == "/" || raw == "/SYM64/") {
      int code = parse_symbol_table(body, static_cast<std::size_t>(size), raw != "/");
      if (code != kvx_ok) return code;
    } else if (raw == "//") {
      // Has to come before the members whose names refer to it: until then the table is empty and
      // such a name is refused.
      m_long_names.assign(reinterpret_cast<const char*>(body), static_cast<std::size_t>(size));
    } else {
      Member member;
      std::size_t skip = 0;
      if (!member_name(header, body, static_cast<std::size_t>(size), member.name, skip))
        return fail(kvx_err_not_archive, "bad member name at offset " + std::to_string(pos));
      member.header_offset = pos;
      member.data_offset = data + skip;
      // Cannot wrap, because member_name refuses a leading name longer than the data.
      member.size = static_cast<std::size_t>(size) - skip;
      m_members.push_back(std::move(member));
    }
    // Members start at even offsets. A first member of 5 bytes has its header at 8 and data at 68,
    // so the next header is at 68 + 5 + 1 = 74. Stepping past the end after the last member just
    // ends the loop.
    pos = data + static_cast<std::size_t>(size) + (size & 1);
  }
  // Checked after the scan, because the symbol table can precede the members it refers to.
  for (const Symbol& s : m_symbols)
    if (!member_at(s.member_offset))
      return fail(kvx_err_not_archive, "symbol " + s.name + " names no member");
  m_open = true;
  return kvx_ok;
}

// The layout is a count, that many member offsets, then one zero-terminated name for each offset
// in the same order. All numbers are 4 bytes, or 8 when wide.
int ArchiveReader::parse_symbol_table(const unsigned char* data, std::size_t size, bool wide) {
  std::size_t width = wide ? 8 : 4;
  if (size < width) return fail(kvx_err_not_archive, "truncated archive symbol table");
  std::uint64_t count = big_endian(data, width);
  // Dividing avoids overflow in count * width. With 20 bytes and a width of 4, at most (20 - 4) /
  // 4 = 4 offsets fit.
  if (count > (size - width) / width) return fail(kvx_err_not_archive, "archive symbol table count too large");
  const unsigned char* names = data + width + count * width;
  std::size_t names_size = size - width - static_cast<std::size_t>(count) * width;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const void* end = std::memchr(names + at, 0, names_size - at);
    if (!end) return fail(kvx_err_not_archive, "archive symbol table names are truncated");
    std::size_t length = static_cast<const unsigned char*>(end) - (names + at);
    Symbol symbol;
    symbol.name.assign(reinterpret_cast<const char*>(names + at), length);
    symbol.member_offset = big_endian(data + width + i * width, width);
    m_symbols.push_back(std::move(symbol));
    // Stays within names_size, since the zero was found inside the range.
    at += length + 1;
  }
  return kvx_ok;
}

bool ArchiveReader::member_name(const char* field, const unsigned char* data, std::size_t size,
                                std::string& name, std::size_t& skip) const {
  std::string raw = trim_right(field, 16);
  skip = 0;
  if (raw.size() > 3 && raw.compare(0, 3, "#1/") == 0) {  // BSD: the name leads the data
    std::uint64_t length = 0;
    std::string digits = raw.substr(3);
    // decimal_field reads a fixed width, so the digits are padded back to 16 characters.
    digits.resize(16, ' ');
    if (!decimal_field(digits.c_str(), 16, length) || length > size) return false;
    name.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    std::size_t zero = name.find('\0');  // the name may be padded with zeros
    if (zero != std::string::npos) name.erase(zero);
    // The full stored length, zero padding included, so that the contents start after the padding.
    skip = static_cast<std::size_t>(length);
    return !name.empty();
  }
  if (raw.size() > 1 && raw[0] == '/') {  // GNU: "/offset" into the long-name table
    std::uint64_t offset = 0;
    std::string digits = raw.substr(1);
    digits.resize(16, ' ');
    if (!decimal_field(digits.c_str(), 16, offset) || offset >= m_long_names.size()) return false;
    std::size_t end = m_long_names.find('\n', static_cast<std::size_t>(offset));
    // The last name in the table may lack its newline.
    if (end == std::string::npos) end = m_long_names.size();
    name = m_long_names.substr(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset));
    // The closing slash is a terminator: "long_name.o/" is stored as "long_name.o".
    if (!name.empty() && name.back() == '/') name.pop_back();
    return !name.empty();
  }
  name = raw;
  if (!name.empty() && name.back() == '/') name.pop_back();
  return !name.empty();
}

// An exact match anywhere wins over a match on the last path part, so "dir/a.o" finds "a.o" only
// if no member has the full name. Among duplicates the first in the archive is returned.
const ArchiveReader::Member* ArchiveReader::find_member(const std::string& name) const {
  for (const Member& m : m_members)
    if (m.name == name) return &m;
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return nullptr;
  std::string base = name.substr(slash + 1);
  for (const Member& m : m_members)
    if (m.name == base) return &m;
  return nullptr;
}

const ArchiveReader::Member* ArchiveReader::member_at(std::uint64_t header_offset) const {
  // The scan lists the members in the order of their offsets.
  auto found = std::lower_bound(m_members.begin(), m_members.end(), header_offset,
                                [](const Member& m, std::uint64_t offset) { return m.header_offset < offset; });
  // An offset that lies between two headers finds the following member, hence the test for
  // equality.
  return found != m_members.end() && found->header_offset == header_offset ? &*found : nullptr;
}

int ArchiveReader::find_symbol(const std::string& name) const {
  for (std::size_t i = 0; i < m_symbols.size(); ++i)
    if (m_symbols[i].name == name) return static_cast<int>(i);
  return -1;
}

// The member must come from the current index, as its offsets are applied to the present image
// unchecked.
ImageView ArchiveReader::bytes_of(const Member& member) const {
  return ImageView{m_image, m_image->data() + member.data_offset, member.size};
}

}  // namespace objscope
