// The sharing of the driver-configuration database, against a factory of the
// test's own that records every create and delete and, like the real one,
// deletes the most recently created live database (its delete takes no
// argument).
#include <gtest/gtest.h>

#include <atomic>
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

using EPXRemoteProxy::DriverConfigDbShare;

class SharedDriverConfigDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> lock(factory.mutex);
        ASSERT_TRUE(factory.live.empty());
        factory.creates = factory.deletes = factory.unmatchedDeletes = factory.nullCreatesLeft = 0;
    }
};

TEST_F(SharedDriverConfigDbTest, HoldersShareOneDatabaseDeletedOnceByTheLast) {
    DriverConfigDbShare a = DriverConfigDbShare::Acquire();
    DriverConfigDbShare b = DriverConfigDbShare::Acquire();
    ASSERT_NE(a.Get(), nullptr);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(factory.creates, 1);
    a.Release();
    EXPECT_EQ(factory.deletes, 0);
    EXPECT_TRUE(factory.IsLive(b.Get()));
    b.Release();
    EXPECT_EQ(factory.deletes, 1);
    // After the last holder a new database is made.
    DriverConfigDbShare c = DriverConfigDbShare::Acquire();
    EXPECT_EQ(factory.creates, 2);
    EXPECT_TRUE(factory.IsLive(c.Get()));
}

TEST_F(SharedDriverConfigDbTest, MovedShareReleasesOnce) {
    DriverConfigDbShare a = DriverConfigDbShare::Acquire();
    DriverConfigDbShare b = std::move(a);
    EXPECT_FALSE(a.Holds());
    a.Release();
    EXPECT_EQ(factory.deletes, 0);
    b = DriverConfigDbShare();
    EXPECT_EQ(factory.deletes, 1);
}

TEST_F(SharedDriverConfigDbTest, NullDatabaseIsNeverHeldNorDeleted) {
    factory.nullCreatesLeft = 1;
    {
        DriverConfigDbShare none = DriverConfigDbShare::Acquire();
        EXPECT_EQ(none.Get(), nullptr);
        EXPECT_FALSE(none.Holds());
        // Another session holds a real database meanwhile; the null share's
        // end must not delete it.
        DriverConfigDbShare real = DriverConfigDbShare::Acquire();
        EXPECT_EQ(factory.creates, 2);
        ASSERT_NE(real.Get(), nullptr);
        none.Release();
        EXPECT_EQ(factory.deletes, 0);
        EXPECT_TRUE(factory.IsLive(real.Get()));
    }
    EXPECT_EQ(factory.deletes, 1);
    EXPECT_EQ(factory.unmatchedDeletes, 0);
}

TEST_F(SharedDriverConfigDbTest, ReleasesRacingCreatesNeverDeleteALiveHoldersDatabase) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&failures] {
            for (int i = 0; i < 2000; ++i) {
                DriverConfigDbShare share = DriverConfigDbShare::Acquire();
                if (!factory.IsLive(share.Get())) ++failures;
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
