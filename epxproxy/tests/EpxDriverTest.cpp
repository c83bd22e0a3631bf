/*
 * Pins the driver interface: its list of entry points, a few function signatures and the byte
 * layout of one parameter struct. The list macro is expanded into an array whose length is checked
 * at compile time, while a test walks it for ids and name order.
 */
#include "EpxDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace {

struct EntryPoint {
    int id;
    const char* name;
};

// Keeps the id and the name as text from each list entry and drops the result and the parameters.
#define EPX_ENTRY(id, name, result, params) {id, #name},
constexpr EntryPoint kEntryPoints[] = {EPX_ENTRY_POINTS(EPX_ENTRY)};
#undef EPX_ENTRY

static_assert(sizeof kEntryPoints / sizeof kEntryPoints[0] == kEpxEntryPointCount, "69 entry points");

// A few signatures spelled out once more, as a driver author reads them.
static_assert(std::is_same_v<EPX_READMEM_FN, int32_t(EPX_HANDLE, uint32_t, int32_t, int32_t, int32_t*)>);
static_assert(std::is_same_v<EPX_SET_DB_ACCESS_FN, void(uint64_t)>);
static_assert(std::is_same_v<EPX_STAT_EX_FN, EPX_CODE(EPX_HANDLE, uint32_t*)>);
static_assert(std::is_same_v<EPX_INIT_EX_FN, int32_t(int32_t, const char*, uint32_t, const char*, uint32_t,
                                                     int32_t, int32_t, InitExOptions*, EPX_HANDLE*)>);

TEST(EpxDriver, EntryPointsHoldIdsTwoToSeventyInAsciiOrderOfNames) {
    for (int i = 0; i < kEpxEntryPointCount; ++i) {
        EXPECT_EQ(kEntryPoints[i].id, kEpxFirstEntryPointId + i) << kEntryPoints[i].name;
        EXPECT_EQ(std::strncmp(kEntryPoints[i].name, "EPX_", 4), 0) << kEntryPoints[i].name;
        if (i > 0) {
            // Strictly less, so a duplicate name fails as well as a misplaced one.
            EXPECT_LT(std::strcmp(kEntryPoints[i - 1].name, kEntryPoints[i].name), 0) << kEntryPoints[i].name;
        }
    }
    EXPECT_EQ(kEntryPoints[kEpxEntryPointCount - 1].id, kEpxLastEntryPointId);
}

TEST(EpxDriver, ConfigParamValueAndExtraShareTheirSlots) {
    EPX_CONFIG_PARAM param{};
    param.value.numbers[0] = 7;
    param.value.numbers[1] = -1;
    unsigned char bytes[sizeof param];
    std::memcpy(bytes, &param, sizeof param);
    const unsigned char expected[8] = {7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // The two numbers sit side by side from byte 32, low byte first: 7 gives 07 00 00 00 and -1
    // gives four FF bytes.
    EXPECT_EQ(std::memcmp(bytes + 32, expected, 8), 0);
}

}  // namespace
