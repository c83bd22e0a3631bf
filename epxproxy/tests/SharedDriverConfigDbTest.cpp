// The sharing of the driver-configuration database, against a factory of the
// test's own that records every create and delete and, like the real one,
// deletes the most recently created live database (its delete takes no
// argument).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Confstore.h"
#include "SharedDriverConfigDb.h"

namespace {

struct FakeFactory {
    std::mutex mutex;
    std::vector<int*> live;  // most recent last
    int creates = 0;
    int deletes = 0;
    int unmatchedDeletes = 0;
    int nullCreatesLeft = 0;  // the next creates that give null

    bool IsLive(const void* db) {
        std::lock_guard<std::mutex> lock(mutex);
        for (int* p : live)
            if (p == db) return true;
        return false;
    }
};

FakeFactory factory;

}  // namespace

extern "C" void* DriverConfigDatabaseFactoryCreate(void) {
    std::lock_guard<std::mutex> lock(factory.mutex);
    ++factory.creates;
    if (factory.nullCreatesLeft > 0) {
        --factory.nullCreatesLeft;
        return nullptr;
    }
    factory.live.push_back(new int(factory.creates));
    return factory.live.back();
}

extern "C" void DriverConfigDatabaseFactoryDelete(void) {
    std::lock_guard<std::mutex> lock(factory.mutex);
    ++factory.deletes;
    if (factory.live.empty()) {
        ++factory.unmatchedDeletes;
        return;
    }
    delete factory.live.back();
    factory.live.pop_back();
}

namespace {

using EPXRemoteProxy::DriverConfigDbHold;

// Stand-ins for loaded driver libraries: only their addresses matter.
int libraryA, libraryB;

class SharedDriverConfigDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> lock(factory.mutex);
        ASSERT_TRUE(factory.live.empty());
        factory.creates = factory.deletes = factory.unmatchedDeletes = factory.nullCreatesLeft = 0;
    }
};

TEST_F(SharedDriverConfigDbTest, SessionsShareOneDatabaseDeletedOnceByTheLastHolder) {
    void* first = nullptr;
    {
        DriverConfigDbHold a(&libraryA);
        {
            DriverConfigDbHold b(&libraryB);
            first = a.Acquire();
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(b.Acquire(), first);
            EXPECT_EQ(a.Acquire(), first);
            EXPECT_EQ(factory.creates, 1);
        }
        EXPECT_EQ(factory.deletes, 0);
        EXPECT_TRUE(factory.IsLive(first));
    }
    EXPECT_EQ(factory.deletes, 1);
    // After the last holder a new database is made.
    DriverConfigDbHold c(&libraryA);
    void* second = c.Acquire();
    EXPECT_EQ(factory.creates, 2);
    EXPECT_TRUE(factory.IsLive(second));
}

TEST_F(SharedDriverConfigDbTest, ASessionOnALibraryThatReceivedItHoldsIt) {
    auto asker = std::make_unique<DriverConfigDbHold>(&libraryA);
    DriverConfigDbHold sameLibrary(&libraryA);  // never asks
    void* database = asker->Acquire();
    {
        DriverConfigDbHold otherLibrary(&libraryB);  // never asks: holds nothing
        asker.reset();
        EXPECT_EQ(factory.deletes, 0);
        EXPECT_TRUE(factory.IsLive(database));
        // A session opening the receiving library now holds it too.
        DriverConfigDbHold late(&libraryA);
    }
    EXPECT_EQ(factory.deletes, 0);
    EXPECT_TRUE(factory.IsLive(database));
}

TEST_F(SharedDriverConfigDbTest, ASessionOnAnotherLibraryDoesNotKeepIt) {
    DriverConfigDbHold otherLibrary(&libraryB);
    {
        DriverConfigDbHold asker(&libraryA);
        asker.Acquire();
    }
    EXPECT_EQ(factory.deletes, 1);
    EXPECT_TRUE(factory.live.empty());
}

TEST_F(SharedDriverConfigDbTest, NullDatabaseIsNeverHeldNorDeleted) {
    factory.nullCreatesLeft = 1;
    {
        DriverConfigDbHold real(&libraryB);
        {
            DriverConfigDbHold none(&libraryA);
            EXPECT_EQ(none.Acquire(), nullptr);
            // Another session gets a real database meanwhile; the end of the
            // session that got none must not delete it.
            ASSERT_NE(real.Acquire(), nullptr);
            EXPECT_EQ(factory.creates, 2);
        }
        EXPECT_EQ(factory.deletes, 0);
    }
    EXPECT_EQ(factory.deletes, 1);
    EXPECT_EQ(factory.unmatchedDeletes, 0);
}

TEST_F(SharedDriverConfigDbTest, ReleasesRacingCreatesNeverDeleteALiveHoldersDatabase) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const int libraries[2] = {};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&failures, &libraries, t] {
            for (int i = 0; i < 2000; ++i) {
                DriverConfigDbHold hold(&libraries[(t + i) % 2]);
                if (!factory.IsLive(hold.Acquire())) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(factory.creates, factory.deletes);
    EXPECT_EQ(factory.unmatchedDeletes, 0);
    EXPECT_TRUE(factory.live.empty());
}

}  // namespace
