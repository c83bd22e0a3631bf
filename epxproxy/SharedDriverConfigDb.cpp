/*
 * Keeps one driver-configuration database alive for as long as a library that received it is open
 * in some session. A hold counts its library in on construction and out on destruction, and
 * Acquire creates or hands out the database. All three work on one global record under one mutex,
 * so a count and the database it decides about change together.
 */
#include "SharedDriverConfigDb.h"

#include <map>
#include <mutex>
#include <set>

#include "Confstore.h"

namespace EPXRemoteProxy {

namespace {

struct SharedDatabase {
    void* database = nullptr;
    // The driver libraries that received `database`.
    std::set<const void*> receivers;
    // How many live sessions have each driver library open.
    std::map<const void*, long> sessionsByLibrary;

    // A library stays among the receivers after its last session ends, until the database is
    // deleted. If it is opened again before that, it counts as holding the database at once.
    bool Held() const {
        for (const void* library : receivers)
            if (sessionsByLibrary.count(library) != 0) return true;
        return false;
    }
};

std::mutex SharedDriverConfigDbLock;
SharedDatabase SharedDriverConfigDb;

}  // namespace

DriverConfigDbHold::DriverConfigDbHold(const void* library) : library_(library) {
    std::lock_guard<std::mutex> lock(SharedDriverConfigDbLock);
    ++SharedDriverConfigDb.sessionsByLibrary[library_];
}

DriverConfigDbHold::~DriverConfigDbHold() {
    std::lock_guard<std::mutex> lock(SharedDriverConfigDbLock);
    SharedDatabase& shared = SharedDriverConfigDb;
    auto open = shared.sessionsByLibrary.find(library_);
    // The entry must go at zero, because Held() asks whether the key exists and not how large its
    // count is.
    if (--open->second == 0) shared.sessionsByLibrary.erase(open);
    if (shared.database != nullptr && !shared.Held()) {
        shared.database = nullptr;
        shared.receivers.clear();
        DriverConfigDatabaseFactoryDelete();
    }
}

void* DriverConfigDbHold::Acquire() {
    std::lock_guard<std::mutex> lock(SharedDriverConfigDbLock);
    SharedDatabase& shared = SharedDriverConfigDb;
    if (shared.database == nullptr) {
        void* database = DriverConfigDatabaseFactoryCreate();
        if (database == nullptr) return nullptr;
        try {
            // The insert can throw, so the database is recorded only after it; on failure the new
            // one is deleted and the record still says there is none.
            shared.receivers.insert(library_);
        } catch (...) {
            DriverConfigDatabaseFactoryDelete();
            throw;
        }
        shared.database = database;
        return database;
    }
    shared.receivers.insert(library_);
    return shared.database;
}

}  // namespace EPXRemoteProxy
