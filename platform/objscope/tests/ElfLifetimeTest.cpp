// What the reader hands out for an ELF file lives as long as the reader:
// names, line-row file names and section bytes of a file stay valid and
// unchanged after later reads, after the file is removed, and, for an
// archive member, after the archive reader is gone.  Section bytes are the
// file's own, also where the reader relocated or inflated the debug
// information for its own reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "kvx/kvx.h"

namespace {

const char kSource[] =
    "static int counter;\n"
    "int objscope_lifetime_probe(int step) {\n"
    "  int next = counter + step;\n"
    "  counter = next;\n"
    "  return next * 2;\n"
    "}\n";

// What a test keeps of a read: the texts and bytes as the reader handed
// them out, and copies of them taken at once.
struct Kept {
  const char* function_name = nullptr;
  const char* section_name = nullptr;
  const char* line_file = nullptr;
  const unsigned char* debug_bytes = nullptr;
  std::string function_copy, section_copy, line_file_copy;
  std::vector<unsigned char> debug_copy;
  unsigned long long debug_offset = 0;

  void check_unchanged() const {
    ASSERT_NE(function_name, nullptr);
    EXPECT_EQ(function_copy, function_name);
    EXPECT_EQ(section_copy, section_name);
    EXPECT_EQ(line_file_copy, line_file);
    EXPECT_EQ(0, std::memcmp(debug_copy.data(), debug_bytes, debug_copy.size()));
  }
};

Kept keep(kvx::Ckvx_file_info& file) {
  Kept out;
  kvx_sym function = 0;
  if (file.find_func_by_name("objscope_lifetime_probe", function) < 0) return out;
  out.function_name = file.get_sym_name(function);
  int line = 0, column = 0, further = 0;
  kvx::address_type address = 0;
  if (!file.get_lnno(function, 0, line, address, column, out.line_file, further) || !out.line_file) return out;
  for (int i = 0; i < file.get_num_sections(); ++i) {
    kvx::Ckvx_section_info* s = file.get_section(i);
    if (!s->get_name() || std::strcmp(s->get_name(), ".debug_info") != 0) continue;
    out.section_name = s->get_name();
    out.debug_bytes = s->get_data();
    out.debug_offset = s->get_offset();
    if (out.debug_bytes) out.debug_copy.assign(out.debug_bytes, out.debug_bytes + s->get_length());
  }
  if (!out.section_name || !out.debug_bytes) return Kept();
  out.function_copy = out.function_name;
  out.section_copy = out.section_name;
  out.line_file_copy = out.line_file;
  return out;
}

std::vector<unsigned char> file_bytes(const std::string& path, unsigned long long offset, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> out(size);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
  return out;
}

class ElfLifetimeTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    dir.write("probe.c", kSource);
    object = dir.path() + "/probe.o";
    std::string command = "cd '" + dir.path() + "' && cc -g " + GetParam() + " -c probe.c -o probe.o 2>/dev/null";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no C compiler";
  }

  TempDir dir;
  std::string object;
};

// An object file: its debug information is relocated (and inflated, with
// -gz) where the reader reads it, never in the bytes the reader hands out.
TEST_P(ElfLifetimeTest, TextsAndBytesOutliveLaterReadsAndTheFile) {
  kvx::Ckorvex reader(nullptr);
  kvx::Ckvx_file_info* file = reader.read_object_file(object.c_str());
  ASSERT_NE(file, nullptr);
  Kept first = keep(*file);
  ASSERT_NE(first.function_name, nullptr) << "the fixture has the function, a line row and .debug_info";
  EXPECT_STREQ(first.line_file, "probe.c");
  EXPECT_EQ(first.debug_copy, file_bytes(object, first.debug_offset, first.debug_copy.size()))
      << "section bytes are the file's, as stored";

  // Read it again, and a description, into the same reader; then remove
  // the file.
  ASSERT_NE(reader.read_object_file(object.c_str()), nullptr);
  std::string other = dir.write("other.json", R"({"objscope": 1, "sections": [{"name": "other"}]})");
  ASSERT_NE(reader.read_object_file(other.c_str()), nullptr);
  std::remove(object.c_str());
  first.check_unchanged();
}

TEST_P(ElfLifetimeTest, AMemberOutlivesItsArchiveReader) {
  std::string command = "cd '" + dir.path() + "' && ar rcs lib.a probe.o";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string archive = dir.path() + "/lib.a";
  kvx::Ckorvex reader(nullptr);
  Kept member;
  {
    kvx::Ckvx_library_reader library;
    ASSERT_EQ(library.open_library_file(archive.c_str()), 0);
    ASSERT_EQ(library.get_kvx_by_obj_filename("probe.o", &reader), 0);
    ASSERT_NE(reader.get_file_info(), nullptr);
    member = keep(*reader.get_file_info());
    ASSERT_NE(member.function_name, nullptr);
  }
  // The member's bytes are the archive's bytes at the member's place.
  std::vector<unsigned char> own = file_bytes(object, member.debug_offset, member.debug_copy.size());
  EXPECT_EQ(member.debug_copy, own);
  ASSERT_NE(reader.read_object_file(object.c_str()), nullptr);
  std::remove(archive.c_str());
  member.check_unchanged();
}

INSTANTIATE_TEST_SUITE_P(Plain, ElfLifetimeTest, ::testing::Values("-O0"));
INSTANTIATE_TEST_SUITE_P(CompressedDebugSections, ElfLifetimeTest, ::testing::Values("-O0 -gz"));

}  // namespace
