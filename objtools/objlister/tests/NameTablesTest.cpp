/*
 * Pins down which numbers the name lookups know and what they answer for the rest. One test sweeps
 * relocation types against a hand-written key list, one probes the fallback answers, which are a
 * fixed text or null depending on the lookup, and one counts processor ids.
 */
#include <gtest/gtest.h>

#include <set>

#include "NameTables.h"

namespace objlister {
namespace {

TEST(NameTables, RelocationTypesHaveNamesExactlyForTheFormatsKeys) {
  const int ranges[][2] = {{0, 2},     {4, 6},     {14, 29},   {32, 33},   {40, 45},   {49, 50},
                           {52, 53},   {56, 71},   {79, 91},   {93, 104},  {112, 113}, {120, 120},
                           {122, 124}, {128, 132}, {136, 149}, {0x4000, 0x4016}, {0xC011, 0xC011}};
  std::set<int> keys;
  for (const auto& r : ranges)
    for (int k = r[0]; k <= r[1]; ++k) keys.insert(k);
  // The ranges include both ends and add up to 124 keys; an overlap would lower the count here,
  // before the sweep blames the lookup.
  ASSERT_EQ(keys.size(), 124u);
  std::set<std::string> names;
  for (int type = -2; type <= 0x10000; ++type) {
    const char* name = reloc_type_name(type);
    EXPECT_EQ(name != nullptr, keys.count(type) == 1) << type;
    if (name) names.insert(name);
  }
  EXPECT_EQ(names.size(), 124u);  // every name distinct
}

TEST(NameTables, FallbacksOutsideTheTables) {
  EXPECT_STREQ(compiler_name(5), "unknown compiler");
  EXPECT_STREQ(compiler_name(7), "MontaVista GNU/ARM/ELF");
  EXPECT_STREQ(processor_name(0), "unknown processor");
  EXPECT_STREQ(processor_name(8), processor_name(10));
  EXPECT_EQ(download_action_name(0), nullptr);
  EXPECT_STREQ(download_action_name(9), "<Error: unknown download action>");
  EXPECT_STREQ(symbol_type_name(7), "unknown");
  EXPECT_STREQ(scope_type_name(-1), "unknown");
  EXPECT_STREQ(access_name(3), "unknown");
}

// Gaps are recognised by the fallback text. Eight ids with seven distinct texts mean that exactly
// one name is used twice.
TEST(NameTables, ProcessorTableHasEightIdsAndSevenNames) {
  std::set<std::string> names;
  int ids = 0;
  for (int id = 0; id < 1000; ++id) {
    std::string name = processor_name(id);
    if (name == "unknown processor") continue;
    ++ids;
    names.insert(name);
  }
  EXPECT_EQ(ids, 8);
  EXPECT_EQ(names.size(), 7u);
}

}  // namespace
}  // namespace objlister
