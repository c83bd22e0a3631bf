/*
 * Keeps the live databases of the process in one list behind one mutex, and exports C functions
 * that forward to it. Create appends to the list and Delete removes its last entry, so databases
 * go in reverse order of creation. Counters and optional event lines are updated under the same
 * lock, which keeps serials, counts and the event file consistent with each other.
 */
#include "Confstore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A database: recognisable by its magic number, numbered by creation.
struct Database {
    static constexpr uint32_t kMagic = 0xC0F5D0B0u;
    uint32_t magic = kMagic;
    uint32_t serial = 0;
};

class Factory {
public:
    static Factory& Instance() {
        // Built on the first call, which C++ makes thread-safe; the environment variable is read
        // then and not again.
        static Factory factory;
        return factory;
    }

    void* Create() {
        std::lock_guard<std::mutex> lock(mutex_);
        auto database = std::make_unique<Database>();
        // Incremented before use, so serials start at 1 and 0 stays free to mean "not live".
        database->serial = ++creates_;
        Event("create " + std::to_string(database->serial));
        live_.push_back(std::move(database));
        // The list keeps ownership and the caller gets a plain pointer. It stays valid when the
        // vector grows, because each database has its own allocation.
        return live_.back().get();
    }

    void Delete() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (live_.empty()) {
            ++unmatched_;
            Event("delete none");
            return;
        }
        ++deletes_;
        // Has to come before the pop, which destroys the database whose serial it reads.
        Event("delete " + std::to_string(live_.back()->serial));
        live_.pop_back();
    }

    // Compares addresses only and never reads through the argument, so a dangling pointer is
    // harmless here. If a new database reuses the address, its serial is returned.
    uint32_t Serial(const void* database) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = std::find_if(live_.begin(), live_.end(),
                                  [&](const std::unique_ptr<Database>& d) { return d.get() == database; });
        return found != live_.end() ? (*found)->serial : 0;
    }

    uint32_t Creates() { return Read(creates_); }
    uint32_t Deletes() { return Read(deletes_); }
    uint32_t Unmatched() { return Read(unmatched_); }
    uint32_t Live() {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<uint32_t>(live_.size());
    }

private:
    Factory() {
        const char* file = std::getenv("CONFSTORE_EVENT_FILE");
        if (file != nullptr) event_file_ = file;
    }

    // Takes a reference so that the counter is read after the lock is held, not when the argument
    // is passed.
    uint32_t Read(const uint32_t& counter) {
        std::lock_guard<std::mutex> lock(mutex_);
        return counter;
    }

    // Called with the mutex held, so lines of concurrent events never mix.
    void Event(const std::string& line) {
        // The file is opened and closed for each event, so a line is handed over before the call
        // returns. If opening fails, the line is dropped.
        if (event_file_.empty()) return;
        if (std::FILE* out = std::fopen(event_file_.c_str(), "a")) {
            std::fprintf(out, "%s\n", line.c_str());
            std::fclose(out);
        }
    }

    // Not recursive: a method that holds it must not call Read() or Live().
    std::mutex mutex_;
    // Ordered from oldest to newest.
    std::vector<std::unique_ptr<Database>> live_;
    uint32_t creates_ = 0;
    uint32_t deletes_ = 0;
    uint32_t unmatched_ = 0;
    std::string event_file_;
};

}  // namespace

extern "C" {

void* DriverConfigDatabaseFactoryCreate(void) { return Factory::Instance().Create(); }
void DriverConfigDatabaseFactoryDelete(void) { Factory::Instance().Delete(); }
uint32_t ConfstoreDatabaseSerial(const void* database) { return Factory::Instance().Serial(database); }
uint32_t ConfstoreCreateCount(void) { return Factory::Instance().Creates(); }
uint32_t ConfstoreDeleteCount(void) { return Factory::Instance().Deletes(); }
uint32_t ConfstoreUnmatchedDeleteCount(void) { return Factory::Instance().Unmatched(); }
uint32_t ConfstoreLiveCount(void) { return Factory::Instance().Live(); }

}
