/*
 * Tests the factory through its exported C functions: counting, the newest-first order of
 * deletion, unmatched deletes and creation from several threads. Totals are compared as
 * differences, but live counts as absolute numbers, so each test has to delete what it creates.
 */
#include "Confstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// One process, one factory: the tests run in this order and see each other's
// counts, so each one compares against the counts it started with.
TEST(Confstore, CreateAndDeleteAreCountedAndDeleteTakesTheNewestLive) {
    const uint32_t creates = ConfstoreCreateCount();
    const uint32_t deletes = ConfstoreDeleteCount();
    void* first = DriverConfigDatabaseFactoryCreate();
    void* second = DriverConfigDatabaseFactoryCreate();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, second);
    const uint32_t firstSerial = ConfstoreDatabaseSerial(first);
    EXPECT_EQ(ConfstoreDatabaseSerial(second), firstSerial + 1);
    // Holds only if nothing was live when the test began.
    EXPECT_EQ(ConfstoreLiveCount(), 2u);

    DriverConfigDatabaseFactoryDelete();
    EXPECT_EQ(ConfstoreDatabaseSerial(first), firstSerial);
    EXPECT_EQ(ConfstoreDatabaseSerial(second), 0u) << "the newest live database goes first";
    DriverConfigDatabaseFactoryDelete();
    EXPECT_EQ(ConfstoreDatabaseSerial(first), 0u);
    EXPECT_EQ(ConfstoreCreateCount(), creates + 2);
    EXPECT_EQ(ConfstoreDeleteCount(), deletes + 2);
    EXPECT_EQ(ConfstoreLiveCount(), 0u);
}

TEST(Confstore, DeleteWithNothingLiveIsCountedAsUnmatched) {
    const uint32_t unmatched = ConfstoreUnmatchedDeleteCount();
    const uint32_t deletes = ConfstoreDeleteCount();
    DriverConfigDatabaseFactoryDelete();
    EXPECT_EQ(ConfstoreUnmatchedDeleteCount(), unmatched + 1);
    // An unmatched delete must not raise the ordinary delete count.
    EXPECT_EQ(ConfstoreDeleteCount(), deletes);
    // A valid address that is no database must give 0, just like null.
    int local = 0;
    EXPECT_EQ(ConfstoreDatabaseSerial(&local), 0u);
    EXPECT_EQ(ConfstoreDatabaseSerial(nullptr), 0u);
}

TEST(Confstore, ConcurrentCreatesGetDistinctSerials) {
    const uint32_t creates = ConfstoreCreateCount();
    std::vector<uint32_t> serials(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < serials.size(); ++i) {
        // `i` is captured by value because the loop changes it while threads run. Each thread
        // writes its own element of a vector that is already full size, so no lock is needed.
        threads.emplace_back([&, i] { serials[i] = ConfstoreDatabaseSerial(DriverConfigDatabaseFactoryCreate()); });
    }
    for (auto& t : threads) t.join();
    // Threads may create in any order; sorted, the serials must be the eight numbers from creates
    // + 1 to creates + 8, without gap or repeat.
    std::sort(serials.begin(), serials.end());
    for (size_t i = 0; i < serials.size(); ++i) EXPECT_EQ(serials[i], creates + 1 + i);
    for (size_t i = 0; i < serials.size(); ++i) DriverConfigDatabaseFactoryDelete();
    EXPECT_EQ(ConfstoreLiveCount(), 0u);
}

}  // namespace
