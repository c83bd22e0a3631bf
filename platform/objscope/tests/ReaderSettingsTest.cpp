// The reader's settings and services around a read: endianness for files
// that state none, the testing request, headers only, load progress and
// injected failures, the call trace, and the documented example.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "kvx/kvx.h"

namespace {

// Every test writes small JSON descriptions into its own TempDir, reads them through a
// kvx::Ckorvex reader and checks what the reader, the file object or a listener then answers.
// Settings belong to the reader and are made before the read they should affect; errors are asked
// of the same reader after it. kPlain is the description several tests share: section 1 holds five
// bytes, section 2 states only a length of 8, and there is one symbol. The file names no byte
// order, which the endianness test relies on.
const char* kPlain = R"({"objscope": 1, "sections": [{"name": "a", "data": "0102030405"}, {"name": "bss", "length": 8}],
  "symbols": [{"name": "x"}]})";

TEST(ReaderSettingsTest, EndiannessOfFilesThatStateNone) {
  TempDir dir;
  std::string plain = dir.write("plain.json", kPlain);
  std::string big = dir.write("big.json", R"({"objscope": 1, "file": {"big_endian": true}})");
  kvx::Ckorvex reader(nullptr);
  EXPECT_FALSE(reader.read_object_file(plain.c_str())->is_big_endian());
  // One reader reads the same file again after each change, so the setting has to take effect at
  // the next read and be reversible.
  reader.set_target_endian(true);
  EXPECT_TRUE(reader.read_object_file(plain.c_str())->is_big_endian());
  reader.set_target_endian(false);
  EXPECT_FALSE(reader.read_object_file(plain.c_str())->is_big_endian());
  EXPECT_TRUE(reader.read_object_file(big.c_str())->is_big_endian());  // the file's own word wins
}

TEST(ReaderSettingsTest, TestingRequestChangesASectionLength) {
  TempDir dir;
  std::string plain = dir.write("plain.json", kPlain);
  struct Case {
    // Sections count from 1 here, and kPlain has two, so 0 and 3 name no section.
    std::int32_t section, length;
    int error;
    std::uint64_t expected_length;
  } cases[] = {
      {1, 2, 0, 2}, {1, 5, 0, 5}, {1, 6, kvx_err_testing_request, 0}, {2, 100, 0, 100},
      {0, 1, kvx_err_testing_request, 0}, {3, 1, kvx_err_testing_request, 0}, {1, -1, kvx_err_testing_request, 0},
  };
  // Section 1 has five bytes, so lengths 2 and 5 are taken and 6 is refused; section 2 has no
  // bytes to run out of, so 100 is taken. A length of -1 is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.section) + " " + std::to_string(c.length));
    kvx::Ckorvex reader(nullptr);
    std::int32_t request[2] = {c.section, c.length};
    // The request itself answers 0 even for the bad rows; a bad section or length shows up only as
    // the error of the read that follows.
    EXPECT_EQ(reader.kvx_testing_interface(0, request), 0);
    kvx::Ckvx_file_info* file = reader.read_object_file(plain.c_str());
    const char* text = nullptr;
    EXPECT_EQ(reader.get_kvx_error_msg(text), c.error);
    if (c.error) {
      // A refused request leaves no file object, so the section checks below have to be skipped.
      EXPECT_EQ(file, nullptr);
      continue;
    }
    ASSERT_NE(file, nullptr);
    // The request counts sections from 1 and get_section from 0, hence the minus one.
    kvx::Ckvx_section_info* section = file->get_section(c.section - 1);
    EXPECT_EQ(section->get_length(), c.expected_length);
    if (section->get_data_loader()) {
      // The longest load from section 1 asks for 5 + 1 = 6 bytes, which fits in these 8.
      unsigned char buffer[8];
      EXPECT_NE(section->get_data_loader()->load(0, buffer, c.expected_length), nullptr);
      // One byte past the requested length must fail even where the file has more: with length 2,
      // loading 3 of the 5 bytes answers null. The loader follows the request, not just
      // get_length.
      EXPECT_EQ(section->get_data_loader()->load(0, buffer, c.expected_length + 1), nullptr);
    }
  }
  kvx::Ckorvex reader(nullptr);
  // An unknown request number and a known one without its two values both answer -1.
  EXPECT_EQ(reader.kvx_testing_interface(1, nullptr), -1);
  EXPECT_EQ(reader.kvx_testing_interface(0, nullptr), -1);
}

TEST(ReaderSettingsTest, HeadersOnlyKeepsSectionsAlone) {
  TempDir dir;
  kvx::Ckorvex reader(nullptr);
  // The flags have to be set before the read. Both sections are still listed, but kPlain's one
  // symbol is not.
  reader.set_dump_flags(true, false, true);
  kvx::Ckvx_file_info* file = reader.read_object_file(dir.write("plain.json", kPlain).c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->get_num_sections(), 2);
  EXPECT_EQ(file->get_num_global_syms(), 0);
}

// Puts all three kinds of callback into one list as text, so a test compares their order as well
// as their content. The list only grows; a test that reads twice clears it in between.
class RecordingListener : public kvx::Ckvx_loading_status_listener {
 public:
  int percent_complete(int percent) override {
    events.push_back("percent " + std::to_string(percent));
    return 0;
  }
  void loading_step_changed(const char* text) override { events.push_back(std::string("step ") + text); }
  void loading_warning(const char* text) override { events.push_back(std::string("warning ") + text); }
  std::vector<std::string> events;
};

TEST(ReaderSettingsTest, LoadProgressAndInjectedFailures) {
  TempDir dir;
  std::string events = dir.write("events.json", R"({"objscope": 1, "load": {"events": [
    {"step": "symbols"}, {"percent": 40}, {"warning": "odd section"}]}})");
  std::string failing = dir.write("fail.json", R"({"objscope": 1, "load": {"events": [{"percent": 10}],
    "fail": {"code": 77, "text": "gave up"}}})");
  kvx::Ckorvex reader(nullptr);
  RecordingListener listener;
  EXPECT_NE(reader.read_object_file_interactive(events.c_str(), &listener), nullptr);
  // The first step and the closing 100 percent are not in the file's events: the reader adds them
  // around the three that are.
  EXPECT_EQ(listener.events, (std::vector<std::string>{"step reading json", "step symbols", "percent 40",
                                                       "warning odd section", "percent 100"}));
  listener.events.clear();
  EXPECT_EQ(reader.read_object_file_interactive(failing.c_str(), &listener), nullptr);
  // Events listed before the failure are still reported, but no 100 percent follows them.
  EXPECT_EQ(listener.events, (std::vector<std::string>{"step reading json", "percent 10"}));
  const char* text = nullptr;
  EXPECT_EQ(reader.get_kvx_error_msg(text), 77);
  // The message is the file's path, a colon and the text given in the description.
  EXPECT_EQ(std::string(text), failing + ": gave up");
  // A null listener is accepted, and a good read sets the error left by the failed one back to 0.
  EXPECT_NE(reader.read_object_file_interactive(events.c_str(), nullptr), nullptr);
  EXPECT_EQ(reader.get_kvx_error_msg(text), 0);
}

TEST(ReaderSettingsTest, CallTraceWritesOneLinePerCall) {
  TempDir dir;
  std::string plain = dir.write("plain.json", kPlain);
  std::string trace = dir.path() + "/trace.txt";
  // Tracing starts before the reader exists and stops after the inner block has destroyed it, so
  // the constructor and destructor are the first and last lines.
  objscope_set_trace_file(trace.c_str());
  {
    kvx::Ckorvex reader(nullptr);
    reader.set_target_endian(true);
    kvx::Ckvx_file_info* file = reader.read_object_file(plain.c_str());
    file->get_section(1);
    // The inner call runs first, so get_global_sym is traced before get_sym_name, which shows the
    // handle it was given.
    file->get_sym_name(file->get_global_sym(0));
    kvx_sym found = 0;
    file->find_func_by_name(nullptr, found);
  }
  objscope_set_trace_file(nullptr);
  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Null pointers are traced as (null), strings in quotes and handles in hex; the output argument
  // of find_func_by_name does not appear.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "kvx::Ckorvex::Ckorvex((null))",
                       "kvx::Ckorvex::set_target_endian(true)",
                       "kvx::Ckorvex::read_object_file(\"" + plain + "\")",
                       "kvx::Ckvx_file_info::get_section(1)",
                       "kvx::Ckvx_file_info::get_global_sym(0)",
                       "kvx::Ckvx_file_info::get_sym_name(0x10000001)",
                       "kvx::Ckvx_file_info::find_func_by_name((null))",
                       "kvx::Ckorvex::~Ckorvex()",
                   }));
}

// A function type whose parameters are function types, 40 levels deep,
// shares its parts: its spelling stays bounded instead of doubling per level.
TEST(ReaderSettingsTest, DisplayNamesOfSharedTypesStayBounded) {
  std::string types = R"({"id": "t0", "kind": "base", "encoding": "int"})";
  // Each type names the one before it twice, so a full spelling of t40 would hold 2^40 copies of
  // t0 among its parameters.
  for (int i = 1; i <= 40; ++i)
    types += ", {\"id\": \"t" + std::to_string(i) + "\", \"kind\": \"function\", \"target\": \"t0\", "
             "\"parameters\": [{\"type\": \"t" + std::to_string(i - 1) + "\"}, {\"type\": \"t" +
             std::to_string(i - 1) + "\"}]}";
  TempDir dir;
  kvx::Ckorvex reader(nullptr);
  ASSERT_NE(reader.read_object_file(dir.write("dag.json", "{\"objscope\": 1, \"types\": [" + types + "]}").c_str()),
            nullptr);
  // t0 has the handle 0x20000001, so t40 has 0x20000001 + 40 = 0x20000029.
  const char* name = reader.get_type_package()->get_display_name(0x20000029u, false);
  ASSERT_NE(name, nullptr);
  EXPECT_LT(std::strlen(name), 200000u);
  // The dots show that the spelling was cut, while t2 below is shallow enough to be spelled in
  // full.
  EXPECT_NE(std::strstr(name, "..."), nullptr);
  EXPECT_STREQ(reader.get_type_package()->get_display_name(0x20000003u, false), "int (int (int, int), int (int, int))");
}

// The worked example of the format's documentation reads as it says.
TEST(ReaderSettingsTest, DocumentedExampleReads) {
  std::ifstream in(std::string(OBJSCOPE_TEST_DIR) + "/../README.md");
  std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = readme.find("```json\n");
  ASSERT_NE(start, std::string::npos);
  // Skips the opening fence, 8 characters with its line end; the example runs up to the next
  // fence. The check above comes first because adding to npos would wrap round.
  start += 8;
  std::string example = readme.substr(start, readme.find("```", start) - start);
  TempDir dir;
  kvx::Ckorvex reader(nullptr);
  kvx::Ckvx_file_info* file = reader.read_object_file(dir.write("example.json", example).c_str());
  const char* text = nullptr;
  ASSERT_NE(file, nullptr) << reader.get_kvx_error_msg(text) << text;
  kvx::Ckvx_type_package* types = reader.get_type_package();
  EXPECT_EQ(file->get_num_sections(), 2);
  EXPECT_EQ(file->get_section(0)->get_num_relocs(), 1);
  EXPECT_EQ(file->get_section(1)->get_data(), nullptr);
  // Locals take handles from the same run as globals: the first function is 1, its local argc is
  // 2, and the next global is therefore 3.
  EXPECT_EQ(file->get_global_sym(0), 0x10000001u);
  EXPECT_EQ(file->get_global_sym(1), 0x10000003u);
  kvx_sym argc = file->get_local_sym(0x10000001u, 0);
  EXPECT_EQ(argc, 0x10000002u);
  EXPECT_EQ(file->get_location(argc, 0)->get_offset_inf()->get_offset(), -8);
  EXPECT_EQ(types->get_udt(0), 0x20000002u);
  EXPECT_STREQ(types->get_display_name(0x20000002u, false), "point");
  EXPECT_STREQ(types->get_display_name(0x20000002u, true), "struct point");
  EXPECT_STREQ(types->get_display_name(file->get_sym_type(0x10000001u), false), "int (int)");
  EXPECT_EQ(file->func_get_toplevel_loop(0x10000001u, 0), 0x30000001u);
}

}  // namespace
