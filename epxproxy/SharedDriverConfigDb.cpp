#include "SharedDriverConfigDb.h"

#include <mutex>
#include <utility>

#include "Confstore.h"

namespace EPXRemoteProxy {

namespace {

// The database that live sessions hold, and how many of them hold it.
struct SharedDatabase {
    void* database = nullptr;
    long holders = 0;
};

std::mutex SharedDriverConfigDbLock;
SharedDatabase SharedDriverConfigDb;

}  // namespace

DriverConfigDbShare DriverConfigDbShare::Acquire() {
    std::lock_guard<std::mutex> lock(SharedDriverConfigDbLock);
    if (SharedDriverConfigDb.holders > 0) {
        ++SharedDriverConfigDb.holders;
        return DriverConfigDbShare(SharedDriverConfigDb.database);
    }
    void* database = DriverConfigDatabaseFactoryCreate();
    if (database == nullptr) return DriverConfigDbShare();
    SharedDriverConfigDb.database = database;
    SharedDriverConfigDb.holders = 1;
    return DriverConfigDbShare(database);
}

void DriverConfigDbShare::Release() {
    if (database_ == nullptr) return;
    database_ = nullptr;
    std::lock_guard<std::mutex> lock(SharedDriverConfigDbLock);
    if (--SharedDriverConfigDb.holders == 0) {
        SharedDriverConfigDb.database = nullptr;
        DriverConfigDatabaseFactoryDelete();
    }
}

DriverConfigDbShare::DriverConfigDbShare(DriverConfigDbShare&& other) noexcept
    : database_(std::exchange(other.database_, nullptr)) {}

DriverConfigDbShare& DriverConfigDbShare::operator=(DriverConfigDbShare&& other) noexcept {
    if (this != &other) {
        Release();
        database_ = std::exchange(other.database_, nullptr);
    }
    return *this;
}

DriverConfigDbShare::~DriverConfigDbShare() {
    Release();
}

}  // namespace EPXRemoteProxy
