// Reading of `ar` archives: the System V / GNU layout with its symbol table
// ("/" with 32-bit, "/SYM64/" with 64-bit big-endian offsets) and long-name
// table ("//"), and BSD-style "#1/<length>" names.  The whole archive is
// read into memory (bounded by kMaxFileSize) and every header, size and
// offset is checked against it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/FileImage.h"

namespace objscope {

class ArchiveReader {
 public:
  struct Member {
    std::string name;
    std::size_t header_offset = 0;  // where the member's 60-byte header starts
    std::size_t data_offset = 0;
    std::size_t size = 0;
  };
  struct Symbol {
    std::string name;
    std::uint64_t member_offset = 0;  // header offset of the defining member
  };

  // Reads and indexes an archive; 0 or a kvx_error_enum number, with the
  // reason in error_text().
  int open(const char* path);
  int parse(std::shared_ptr<const FileImage> image);

  bool is_open() const { return m_open; }
  const std::vector<Member>& members() const { return m_members; }
  const std::vector<Symbol>& symbols() const { return m_symbols; }
  // The member named `name` (exactly, else by the name's last path part).
  const Member* find_member(const std::string& name) const;
  const Member* member_at(std::uint64_t header_offset) const;
  int find_symbol(const std::string& name) const;  // index or -1
  ImageView bytes_of(const Member& member) const;

  const std::string& error_text() const { return m_error; }
  // "archive(member)", the name under which a member is read.
  std::string display_name(const Member& member) const { return m_path + "(" + member.name + ")"; }
  int fail(int code, const std::string& text);

 private:
  int parse_symbol_table(const unsigned char* data, std::size_t size, bool wide);
  bool member_name(const char* field, const unsigned char* data, std::size_t size, std::string& name,
                   std::size_t& skip) const;

  std::shared_ptr<const FileImage> m_image;
  std::vector<Member> m_members;
  std::vector<Symbol> m_symbols;
  std::string m_long_names;
  std::string m_error;
  std::string m_path;
  bool m_open = false;
};

}  // namespace objscope
