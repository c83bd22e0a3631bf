// Archives: members by name, by symbol and by offset, over archives made by
// the system's `ar` and over hand-made ones (BSD names, a symbol table that
// names description members), and malformed archives refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "TempFiles.h"
#include "kvx/kvx.h"

namespace {

std::string description(const char* section) {
  return std::string("{\"objscope\": 1, \"sections\": [{\"name\": \"") + section + "\"}]}";
}

// Header fields have fixed widths, so a text longer than its field is cut, not allowed to shift
// the fields after it.
std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Writes System V / GNU archives (and BSD names) the way `ar` lays them out.
class ArWriter {
 public:
  // The member is given by its index in the order of the member() and bsd_member() calls, from 0.
  // It may be named before it is added, but it must exist by the time bytes() looks up its offset.
  void symbol(const std::string& name, std::size_t member) { m_symbols.emplace_back(name, member); }
  void member(const std::string& name, const std::string& data) { m_members.emplace_back(name, data); }
  void bsd_member(const std::string& name, const std::string& data) {
    // A BSD entry carries only the name's length in its header; the name itself stands before the
    // data and counts in the entry's size. "two_with_bsd_name.json" gives "#1/22" and 22 bytes
    // ahead of the description.
    m_members.emplace_back("#1/" + std::to_string(name.size()), name + data);
  }

  std::string bytes() const {
    std::string table;
    // The table holds member offsets, and those depend on how long the table is. The circle is
    // broken by working out the table's size from the symbol names alone before any offset is
    // known.
    if (!m_symbols.empty()) table = symbol_table(offsets(header_size_of_table()));
    std::string out = "!<arch>\n";
    if (!table.empty()) out += entry("/", table);
    // A System V name ends in a slash, which marks where it stops before the padding. The slash
    // has to fit into the 16-byte field too, so a plain member name may have at most 15 characters
    // here. BSD names take no slash.
    for (const auto& m : m_members) out += entry(m.first + (m.first[0] == '#' ? "" : "/"), m.second);
    return out;
  }
  // Header offsets of the members.
  std::vector<std::size_t> offsets(std::size_t table_entry) const {
    std::vector<std::size_t> out;
    // The first entry follows the 8 bytes of the archive's opening line.
    std::size_t pos = 8 + table_entry;
    for (const auto& m : m_members) {
      out.push_back(pos);
      // Each member takes a 60-byte header, its data and, for an odd size, one padding byte. This
      // must agree with what entry() writes, or the symbol table points between headers.
      pos += 60 + m.second.size() + (m.second.size() & 1);
    }
    return out;
  }
  std::size_t header_size_of_table() const {
    if (m_symbols.empty()) return 0;
    // Four bytes for the count, four for each symbol's offset, then each name with its closing
    // zero. For "alpha" and "beta" that is 4 + 8 + 6 + 5 = 23, padded to 24, so with its header
    // the entry takes 84 bytes.
    std::size_t size = 4 + 4 * m_symbols.size();
    for (const auto& s : m_symbols) size += s.first.size() + 1;
    return 60 + size + (size & 1);
  }

 private:
  static std::string entry(const std::string& name, const std::string& data) {
    // The fields add up to 60 bytes: 16 + 12 + 6 + 6 + 8 + 10 and the two-byte end mark. The size
    // field therefore begins at byte 48 and the end mark at byte 58, the places the malformed
    // cases below overwrite.
    std::string out = padded(name, 16) + padded("0", 12) + padded("0", 6) + padded("0", 6) + padded("644", 8) +
                      padded(std::to_string(data.size()), 10) + "`\n" + data;
    // Headers start at even offsets. The padding byte is not counted in the size field.
    if (data.size() & 1) out += '\n';
    return out;
  }
  std::string symbol_table(const std::vector<std::size_t>& member_offsets) const {
    // Table numbers are big-endian on every host, hence the shifts instead of a copy of the
    // integer's bytes. The braces build the string from four characters, so zero bytes are kept.
    auto be32 = [](std::uint32_t v) {
      return std::string{char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
    };
    std::string out = be32(static_cast<std::uint32_t>(m_symbols.size()));
    for (const auto& s : m_symbols) out += be32(static_cast<std::uint32_t>(member_offsets[s.second]));
    // The zero is added as a character. As a string literal it would count as empty, and the names
    // would run together.
    for (const auto& s : m_symbols) out += s.first + '\0';
    return out;
  }
  std::vector<std::pair<std::string, std::size_t>> m_symbols;
  std::vector<std::pair<std::string, std::string>> m_members;
};

// Gives null when the reader holds no file or the file has no first section, so that EXPECT_STREQ
// reports a failure where a dereference would crash the test.
const char* section_name(kvx::Ckorvex& reader) {
  kvx::Ckvx_file_info* file = reader.get_file_info();
  return file && file->get_section(0) ? file->get_section(0)->get_name() : nullptr;
}

TEST(ArchiveTest, MembersByNameInAnArchiveMadeByAr) {
  TempDir dir;
  dir.write("a.json", description("from-a"));
  dir.write("a_member_with_a_rather_long_name.json", description("from-long"));
  std::string archive = dir.path() + "/lib.a";
  std::string command = "cd '" + dir.path() + "' && ar rc lib.a a.json a_member_with_a_rather_long_name.json";
  ASSERT_EQ(std::system(command.c_str()), 0);

  kvx::Ckvx_library_reader library;
  ASSERT_EQ(library.open_library_file(archive.c_str()), 0);
  // The second name is too long for a 16-byte header field, so ar has to store it in another way.
  // GNU ar uses an extra name entry, which must not be counted as a member.
  ASSERT_EQ(library.get_num_members(), 2);
  EXPECT_STREQ(library.get_member_name(1), "a_member_with_a_rather_long_name.json");
  kvx::Ckorvex reader(nullptr);
  EXPECT_EQ(library.get_kvx_by_obj_filename("a_member_with_a_rather_long_name.json", &reader), 0);
  EXPECT_STREQ(section_name(reader), "from-long");
  EXPECT_EQ(library.get_kvx_by_obj_filename("some/dir/a.json", &reader), 0);  // by its last path part
  EXPECT_STREQ(section_name(reader), "from-a");

  // The reader still holds a.json from the lookup before. A failed lookup must clear that file and
  // leave its error in the reader, not only in the return value.
  EXPECT_EQ(library.get_kvx_by_obj_filename("b.json", &reader), kvx_err_no_member);
  EXPECT_EQ(reader.get_file_info(), nullptr);
  const char* text = nullptr;
  EXPECT_EQ(reader.get_kvx_error_msg(text), kvx_err_no_member);
  EXPECT_NE(std::strstr(text, "no member named b.json"), nullptr);
  EXPECT_EQ(library.find_symbol("anything"), -1);  // no symbol table
}

TEST(ArchiveTest, SymbolTableOfArPointsAtTheDefiningMember) {
  TempDir dir;
  dir.write("first.json", description("first"));
  dir.write("code.c", "int objscope_probe_function(void) { return 7; }\n");
  std::string command = "cd '" + dir.path() + "' && cc -c code.c -o code.o 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no C compiler";
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && ar rcs lib.a first.json code.o").c_str()), 0);

  kvx::Ckvx_library_reader library;
  ASSERT_EQ(library.open_library_file((dir.path() + "/lib.a").c_str()), 0);
  int index = library.find_symbol("objscope_probe_function");
  ASSERT_GE(index, 0);
  int offset = library.get_sym_value(index);
  // Offset 8 is where the archive's first entry stands, here the symbol table, so a real member's
  // header must lie beyond it.
  EXPECT_GT(offset, 8);
  EXPECT_EQ(library.get_sym_value(index + 1000), -1);
  kvx::Ckorvex reader(nullptr);
  const char* name = nullptr;
  // The member is an ELF object: the reader reads it like a file.
  EXPECT_EQ(library.get_kvx_at_offset(offset, &reader, name), 0);
  EXPECT_STREQ(name, "code.o");
  ASSERT_NE(reader.get_file_info(), nullptr);
  EXPECT_STREQ(reader.get_name_of_target_specific_reader(), "elf");
  kvx_sym function = 0;
  EXPECT_GE(reader.get_file_info()->find_func_by_name("objscope_probe_function", function), 0);
  EXPECT_NE(function, 0u);
  // The description member beside it still reads as a description.
  EXPECT_EQ(library.get_kvx_by_obj_filename("first.json", &reader), 0);
  EXPECT_STREQ(section_name(reader), "first");
}

TEST(ArchiveTest, MembersBySymbolAndOffset) {
  TempDir dir;
  ArWriter writer;
  writer.member("one.json", description("one"));
  writer.bsd_member("two_with_bsd_name.json", description("two"));
  writer.symbol("alpha", 0);
  writer.symbol("beta", 1);
  std::string archive = dir.write("lib.a", writer.bytes());
  // With the 84-byte table entry the first member's header is at 8 + 84 = 92. Its data has 46
  // bytes, an even number, so the second header is at 92 + 60 + 46 = 198.
  std::vector<std::size_t> offsets = writer.offsets(writer.header_size_of_table());

  kvx::Ckvx_library_reader library;
  ASSERT_EQ(library.open_library_file(archive.c_str()), 0);
  EXPECT_STREQ(library.get_member_name(1), "two_with_bsd_name.json");
  int beta = library.find_symbol("beta");
  ASSERT_EQ(beta, 1);
  EXPECT_EQ(library.get_sym_value(beta), static_cast<int>(offsets[1]));
  {
    // The member name stays valid after the archive object is gone.
    const char* name = nullptr;
    kvx::Ckorvex reader(nullptr);
    {
      kvx::Ckvx_library_reader scoped;
      ASSERT_EQ(scoped.open_library_file(archive.c_str()), 0);
      EXPECT_EQ(scoped.get_kvx_at_offset(scoped.get_sym_value(scoped.find_symbol("alpha")), &reader, name), 0);
    }
    EXPECT_STREQ(name, "one.json");
    EXPECT_STREQ(section_name(reader), "one");
  }
  kvx::Ckorvex reader(nullptr);
  const char* name = nullptr;
  EXPECT_EQ(library.get_kvx_at_offset(static_cast<int>(offsets[1]), &reader, name), 0);
  EXPECT_STREQ(name, "two_with_bsd_name.json");
  EXPECT_STREQ(section_name(reader), "two");
  const char* unchanged = "unchanged";
  name = unchanged;
  // An offset must hit a member's header exactly; 199 is one byte into the second header. The
  // failed call must leave the caller's name pointer as it was, which the next line checks by
  // comparing pointers, not texts.
  EXPECT_EQ(library.get_kvx_at_offset(static_cast<int>(offsets[1]) + 1, &reader, name), kvx_err_no_member);
  EXPECT_EQ(name, unchanged);
  EXPECT_EQ(library.get_kvx_at_offset(-5, &reader, name), kvx_err_no_member);
}

TEST(ArchiveTest, MalformedArchivesAndMisuseAreRefused) {
  TempDir dir;
  ArWriter good;
  good.member("m.json", description("m"));
  good.symbol("s", 0);
  std::string bytes = good.bytes();
  std::string table_count_too_large = bytes;
  // Byte 68 is the first data byte of the symbol table, the high byte of its big-endian count. The
  // count goes from 1 to 0x7f000001, far more symbols than the table has room for.
  table_count_too_large[8 + 60] = '\x7f';
  std::string bad_size = bytes;
  // This is the size field of the first entry, the symbol table. The new text has the field's full
  // width, so nothing behind it moves.
  bad_size.replace(8 + 48, 10, padded("99999999", 10));
  std::string bad_magic = bytes;
  bad_magic[8 + 58] = 'x';
  struct Case {
    const char* what;
    std::string content;
    int code;
  } cases[] = {
      {"not an archive", "hello", kvx_err_not_archive},
      {"truncated header", bytes.substr(0, 8 + 30), kvx_err_not_archive},
      {"size past the end", bad_size, kvx_err_not_archive},
      {"bad header end", bad_magic, kvx_err_not_archive},
      {"symbol count too large", table_count_too_large, kvx_err_not_archive},
      {"description, not archive", description("x"), kvx_err_not_archive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new archive reader for each case, so the lookups below show the state after a failed open
    // and not a library left from an earlier case.
    kvx::Ckvx_library_reader library;
    EXPECT_EQ(library.open_library_file(dir.write("bad.a", c.content).c_str()), c.code);
    ASSERT_NE(library.get_error_text(), nullptr);
    kvx::Ckorvex reader(nullptr);
    const char* name = nullptr;
    EXPECT_EQ(library.get_kvx_by_obj_filename("m.json", &reader), kvx_err_no_library);
    EXPECT_EQ(library.get_kvx_at_offset(8, &reader, name), kvx_err_no_library);
  }
  kvx::Ckvx_library_reader library;
  EXPECT_EQ(library.open_library_file(nullptr), kvx_err_no_file_name);
  EXPECT_EQ(library.open_library_file((dir.path() + "/missing.a").c_str()), kvx_err_cannot_open);
  // The same object has just failed to open twice; it must still be able to open a good archive.
  ASSERT_EQ(library.open_library_file(dir.write("good.a", bytes).c_str()), 0);
  // The member exists, so the refusal comes from the missing reader alone.
  EXPECT_EQ(library.get_kvx_by_obj_filename("m.json", nullptr), kvx_err_no_member);
  EXPECT_EQ(library.get_kvx_by_obj_filename(nullptr, nullptr), kvx_err_no_member);
  EXPECT_EQ(library.find_symbol(nullptr), -1);

  // A member that is a malformed description carries its own error.
  ArWriter broken;
  broken.member("bad.json", "{\"objscope\": 1, \"x\": 1}");
  ASSERT_EQ(library.open_library_file(dir.write("broken.a", broken.bytes()).c_str()), 0);
  kvx::Ckorvex reader(nullptr);
  // The member is found, so the lookup returns the description's own error number and not
  // kvx_err_no_member. The text names the place as archive(member).
  EXPECT_EQ(library.get_kvx_by_obj_filename("bad.json", &reader), kvx_err_bad_field);
  const char* text = nullptr;
  EXPECT_EQ(reader.get_kvx_error_msg(text), kvx_err_bad_field);
  EXPECT_NE(std::strstr(text, "broken.a(bad.json): x: unknown key"), nullptr) << text;
}

}  // namespace
