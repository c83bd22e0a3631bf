// The driver-configuration database that sessions share.
//
// The first session that asks for the database while no live session holds
// one creates it (DriverConfigDatabaseFactoryCreate); every session that asks
// while it is held gets the same one; when the last holder lets go, it is
// deleted (DriverConfigDatabaseFactoryDelete). The holder count, the create
// and the delete all happen under SharedDriverConfigDbLock, so
//   - there is exactly one delete per database created,
//   - a release racing a new create never deletes the new database (the
//     delete takes no argument and removes the most recent database),
//   - a null database from the factory is handed on but never held and
//     never deleted; the next request creates again.
//
//   DriverConfigDbShare share = DriverConfigDbShare::Acquire();
//   driver(share.Get());   // null when the factory gave none
//   // ~DriverConfigDbShare: the last holder deletes the database
#pragma once

namespace EPXRemoteProxy {

class DriverConfigDbShare {
public:
    DriverConfigDbShare() = default;  // holds nothing
    DriverConfigDbShare(DriverConfigDbShare&& other) noexcept;
    DriverConfigDbShare& operator=(DriverConfigDbShare&& other) noexcept;
    DriverConfigDbShare(const DriverConfigDbShare&) = delete;
    DriverConfigDbShare& operator=(const DriverConfigDbShare&) = delete;
    ~DriverConfigDbShare();

    // Joins the database that a live holder holds, or creates one.
    static DriverConfigDbShare Acquire();

    void* Get() const { return database_; }
    bool Holds() const { return database_ != nullptr; }
    // Lets go now; the last holder deletes the database.
    void Release();

private:
    explicit DriverConfigDbShare(void* database) : database_(database) {}
    void* database_ = nullptr;
};

}  // namespace EPXRemoteProxy
