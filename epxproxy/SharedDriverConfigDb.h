// The driver-configuration database that sessions share.
//
// A driver keeps the database it is given in its own globals, and every
// session that names the same library shares the loader's one copy of it. So
// the database is held by library, not only by the session that asked:
//   - a session holds the database while the driver library it has open is
//     one that received the database (through any session's
//     EPX_SET_DB_ACCESS), whether or not it asked for it itself;
//   - the first EPX_SET_DB_ACCESS while nobody holds one creates the database
//     (DriverConfigDatabaseFactoryCreate); every later one, of any session,
//     hands out the same database and adds its library to the receivers;
//   - when the last session holding a receiving library ends, the database
//     is deleted (DriverConfigDatabaseFactoryDelete), once per database.
// Everything happens under SharedDriverConfigDbLock, so a release racing a
// create never deletes the new database (the delete takes no argument and
// removes the most recent one). A null database from the factory is handed
// on but never held or deleted: the next request creates again.
//
//   DriverConfigDbHold hold(libraryHandle);  // the session opened the library
//   driver(hold.Acquire());                  // EPX_SET_DB_ACCESS
//   // ~DriverConfigDbHold, after the library is closed: the session's part ends
#pragma once

namespace EPXRemoteProxy {

class DriverConfigDbHold {
public:
    // `library` identifies the loaded copy of the driver (its loader handle,
    // which is the same for every session that opened the same copy).
    explicit DriverConfigDbHold(const void* library);
    ~DriverConfigDbHold();
    DriverConfigDbHold(const DriverConfigDbHold&) = delete;
    DriverConfigDbHold& operator=(const DriverConfigDbHold&) = delete;

    // The shared database for this session's library, created when nobody
    // holds one; null when the factory gives none.
    void* Acquire();

private:
    const void* library_;
};

}  // namespace EPXRemoteProxy
