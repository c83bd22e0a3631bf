// Both generations: the current one with its version export, the legacy
// objects that version 0 hands out, the legacy namespace used directly, and
// the legacy-only build of the library without the export.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TempFiles.h"
#include "kvx/kvx.h"
#include "legacy/kvx/kvx.h"

namespace {

// Each address and length needs more than 32 bits, so a legacy object can only show its low half:
// 0x1ffffffff becomes 0xffffffff, and the length 0x100000004 becomes 4.
const char* kWideDescription = R"({"objscope": 1,
  "sections": [{"name": ".text", "run_address": "0x1ffffffff", "load_address": "0x100000010", "data": "0102"}],
  "segments": [{"name": "seg", "run_address": "0xffffffff", "length": "0x100000004"}],
  "symbols": [{"name": "f", "kind": "function", "value": "0x1deadbeef", "locations": [{"address": "0x180000000"}]}]})";

// Sets the version for one scope. The destructor also runs when a failed ASSERT returns early, so
// the value does not carry over into the next test.
class ApiVersionSetting {
 public:
  explicit ApiVersionSetting(const char* value) { setenv("OBJSCOPE_API_VERSION", value, 1); }
  ~ApiVersionSetting() { unsetenv("OBJSCOPE_API_VERSION"); }
};

TEST(GenerationTest, CurrentGenerationReportsItsVersionAndWideAddresses) {
  // Expects the variable to be unset; 3 is the answer without a setting.
  EXPECT_EQ(GetKVXAPIVersionNumber(), 3u);
  TempDir dir;
  kvx::Ckorvex reader(nullptr);
  kvx::Ckvx_file_info* file = reader.read_object_file(dir.write("wide.json", kWideDescription).c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->get_section(0)->get_run_address(), 0x1ffffffffu);
  EXPECT_EQ(file->get_segment(0)->get_length(), 0x100000004u);
  // The description has no list of globals, yet f is found as global symbol 0.
  EXPECT_EQ(file->get_sym_value(file->get_global_sym(0)), 0x1deadbeefu);
}

// Version 0: the same library hands out legacy objects behind the current
// generation's pointers, as the version-neutral adapter expects.
TEST(GenerationTest, VersionZeroHandsOutLegacyObjects) {
  // Must come before the read, since the setting decides which kind of object the reader hands
  // out.
  ApiVersionSetting zero("0");
  EXPECT_EQ(GetKVXAPIVersionNumber(), 0u);
  TempDir dir;
  kvx::Ckorvex reader(nullptr);
  kvx::Ckvx_file_info* file = reader.read_object_file(dir.write("wide.json", kWideDescription).c_str());
  ASSERT_NE(file, nullptr);
  // The pointer's declared type does not match the object behind it. Every call on the file must
  // go through the legacy type, whose 32-bit signatures fit the object.
  auto* legacy = reinterpret_cast<legacy::kvx::Ckvx_file_info*>(file);
  ASSERT_EQ(legacy->get_num_sections(), 1);
  legacy::kvx::Ckvx_section_info* text = legacy->get_section(0);
  EXPECT_EQ(text->get_run_address(), 0xffffffffu);  // low 32 bits, never sign-extended
  EXPECT_EQ(text->get_load_address(), 0x10u);
  EXPECT_EQ(legacy->get_segment(0)->get_length(), 4u);
  EXPECT_EQ(legacy->get_sym_value(legacy->get_global_sym(0)), 0xdeadbeefu);
  unsigned char buffer[2] = {};
  EXPECT_EQ(text->get_data_loader()->load(0, buffer, 2), buffer);
  EXPECT_EQ(buffer[1], 2);
  // Preset to a wrong value, so the 0 checked below proves that the lookup wrote the index.
  unsigned int index = 7;
  EXPECT_EQ(legacy->get_symbol_lookup()->lookup_symbol("f", &index, false), legacy->get_global_sym(0));
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(reinterpret_cast<legacy::kvx::Ckvx_file_info*>(reader.get_file_info()), legacy);
}

TEST(GenerationTest, TheSettingIsReadOnEveryCall) {
  {
    ApiVersionSetting seven("7");
    EXPECT_EQ(GetKVXAPIVersionNumber(), 7u);
  }
  // Text that is not a number counts like no setting at all.
  ApiVersionSetting junk("x1");
  EXPECT_EQ(GetKVXAPIVersionNumber(), 3u);
}

TEST(GenerationTest, LegacyNamespaceReadsDirectly) {
  TempDir dir;
  legacy::kvx::Ckorvex reader(nullptr);
  legacy::kvx::Ckvx_file_info* file = reader.read_object_file(dir.write("wide.json", kWideDescription).c_str());
  ASSERT_NE(file, nullptr);
  // Both start at 1 so that the results are seen to be written. The symbol's location gives no
  // range, and the answer is then the whole 32-bit space.
  legacy::kvx::address_type low = 1, high = 1;
  EXPECT_TRUE(file->get_location_range(file->get_global_sym(0), 0, low, high));
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 0xffffffffu);
  EXPECT_EQ(file->get_location(file->get_global_sym(0), 0)->get_address_inf()->get_address(), 0x80000000u);
  const char* text = nullptr;
  EXPECT_EQ(reader.read_object_file(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(reader.get_kvx_error_msg(text), kvx_err_no_file_name);
}

TEST(GenerationTest, LegacyOnlyBuildHasNoVersionExport) {
  // RTLD_LOCAL keeps this build's symbols out of the global scope, where they would share names
  // with the library the test already uses.
  void* library = dlopen(OBJSCOPE_LEGACY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_EQ(dlsym(library, "GetKVXAPIVersionNumber"), nullptr);
  // It is a complete reader library all the same.
  EXPECT_NE(dlsym(library, "_ZN3kvx7CkorvexC1EPKN7Logging14ILoggerContextE"), nullptr);
  EXPECT_NE(dlsym(library, "_ZN6legacy3kvx7CkorvexC1EPKN7Logging14ILoggerContextE"), nullptr);
  dlclose(library);
  // RTLD_NOLOAD only gives a handle if the library is already loaded. Finding the export here
  // shows that the null above comes from the other build and not from a misspelt name.
  void* current = dlopen("libobjscope.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(current, nullptr);
  EXPECT_NE(dlsym(current, "GetKVXAPIVersionNumber"), nullptr);
  dlclose(current);
}

}  // namespace
