// Driver-configuration database library.
//
// The factory makes one database per Create and deletes one per Delete; both
// are safe to call from several threads. Delete takes no argument: it deletes
// the database made by the most recent Create that is still live (a Delete
// with no live database changes nothing and is counted as unmatched).
//
// Setting:
//   CONFSTORE_EVENT_FILE  append one line per event to this file:
//                         "create <serial>", "delete <serial>", "delete none"
#pragma once

#include <cstdint>

extern "C" {

void* DriverConfigDatabaseFactoryCreate(void);
void DriverConfigDatabaseFactoryDelete(void);

// The serial number (1, 2, ... in order of creation) of a database that is
// still live, or 0 for anything else (null, deleted, not a database). A driver
// uses it to recognise the database it was given without touching freed memory.
uint32_t ConfstoreDatabaseSerial(const void* database);

// Counts since the process started.
uint32_t ConfstoreCreateCount(void);
uint32_t ConfstoreDeleteCount(void);
uint32_t ConfstoreUnmatchedDeleteCount(void);
uint32_t ConfstoreLiveCount(void);

}
