// EPXRemoteProxy::EPXFunctions: one session's use of one target-driver
// library.
//
// Built from the path that the client names: the path is rewritten onto this
// installation, the library is opened with lazy binding and the 71 names of
// the function table are looked up (each under its name, then with a leading
// underscore; a missing one is no error here). Ids 0 and 1 are answered from
// the table. Every entry point of EpxDriver.h has a method of its own name
// with exactly the entry point's parameters and result (generated from the
// table), which refuses the call when the library lacks the entry point and
// otherwise makes the traced call:
//
//   EPXRemoteProxy::EPXFunctions driver("C:\\Suite\\hly_base\\emulation\\drivers\\x.so");
//   int32_t result = driver.EPX_READMEM(handle, page, address, count, data);
//
// Beyond the traced call:
//   EPX_SET_DB_ACCESS     the driver receives the database shared between
//                         sessions (SharedDriverConfigDb.h) in place of the
//                         value passed
//   EPX_CONFIG            the installation paths in the records' buffers are
//                         rewritten first
//   EPX_SETUP_PROPERTIES  refuses a negative count; the values are rewritten
//                         for the call and the request's own texts put back
//   EPX_INIT, EPX_INIT3, EPX_INIT_EX   run in the directory of the library
//
// One facade per session, used by that session's thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "EpxDriver.h"

namespace EPXRemoteProxy {

class EPXFunctions {
public:
    // Throws std::runtime_error("Unable to load " + rewritten path + the
    // loader's text) when the library cannot be opened.
    explicit EPXFunctions(const char* path);
    ~EPXFunctions();
    EPXFunctions(const EPXFunctions&) = delete;
    EPXFunctions& operator=(const EPXFunctions&) = delete;

    const std::string& LibraryPath() const;

    // Id 0: the names of rows 1 to 70 that resolved, in table order.
    std::vector<std::string> GetValidFunctions() const;
    // Id 1: true when neither the name nor "_" + name resolves (a fresh,
    // traced lookup of any name).
    bool VerifyMissing(const char* name) const;

    // The 69 traced wrappers: `int32_t EPX_READMEM(EPX_HANDLE, uint32_t,
    // int32_t, int32_t, int32_t*);` and so on, one per row of the table.
#define EPX_DECLARE_WRAPPER(id, name, result, params) name##_FN name;
    EPX_ENTRY_POINTS(EPX_DECLARE_WRAPPER)
#undef EPX_DECLARE_WRAPPER

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace EPXRemoteProxy
