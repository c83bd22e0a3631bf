// EPXRemoteProxy::EPXFunctions: one session's use of one target-driver
// library.
//
// Built from the path that the client names: the path is rewritten onto this
// installation, the library is opened with lazy binding and the 71 names of
// the function table are looked up (each under its name, then with a leading
// underscore; a missing one is no error here). Ids 0 and 1 are answered from
// the table; every entry point has a method of its own name, taking the
// driver's arguments in the driver's order, which refuses the call when the
// library lacks the entry point and otherwise makes the traced call.
//
//   EPXRemoteProxy::EPXFunctions driver("C:\\Suite\\hly_base\\emulation\\drivers\\x.so");
//   int32_t result = driver.EPX_READMEM(handle, page, address, count, data);
//
// Beyond the traced call: EPX_SET_DB_ACCESS hands the driver the database
// shared between sessions; EPX_CONFIG and EPX_SETUP_PROPERTIES rewrite the
// installation paths in their values first; EPX_INIT, EPX_INIT3 and
// EPX_INIT_EX run in the directory of the driver library.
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

    int32_t EPX_ADD_MEMMAP(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t w3, int32_t w4);
    int32_t EPX_CLEARBP(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t w3);
    int32_t EPX_CLEAR_MEMMAP(EPX_HANDLE handle, uint32_t w1, int32_t w2);
    int32_t EPX_CONFIG(EPX_HANDLE handle, ConfigParamList** listPointer, const char* s1, EPX_CODE code);
    int32_t EPX_DSPEVENT(EPX_HANDLE handle, EPX_CODE code);
    int32_t EPX_DSPEVENT2(EPX_HANDLE handle, EPX_CODE code, DspEvent2Info* info);
    int32_t EPX_ENABLE_GLOBAL_BKPTS(EPX_HANDLE handle, int32_t w1);
    int32_t EPX_GETCAPABILITIES(EPX_HANDLE handle);
    const char* EPX_GETERRSTR(EPX_HANDLE handle);
    const char* EPX_GETERRSTR_EX(EPX_HANDLE handle, uint32_t* o1, uint32_t* o2, uint32_t* o3);
    const char* EPX_GETERRSTR_EX2(EPX_HANDLE handle, uint32_t* o1, uint32_t* o2, uint32_t* o3,
        const char** os);
    int32_t EPX_GETERRSTR_EX3(EPX_HANDLE handle, int32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4,
        uint32_t* o5, uint32_t* o6, uint32_t* o7, char* buffer1, uint32_t size1, char* buffer2,
        uint32_t size2);
    int32_t EPX_GETPROCTYPE(EPX_HANDLE handle);
    int32_t EPX_GETREV(EPX_HANDLE handle);
    int32_t EPX_GET_CONTEXT_CONST(EPX_HANDLE handle, const char* s1, uint32_t* o1);
    int32_t EPX_GET_EXEC_PACKET_INFO(EPX_HANDLE handle, ExecPacketInfo* info);
    uint32_t EPX_GET_EXT_CAPABILITIES(EPX_HANDLE handle, int32_t w1);
    const char* EPX_GET_HBP_TYPE_NAME(EPX_HANDLE handle, int32_t w1);
    uint32_t EPX_GET_NUM_PHASE(EPX_HANDLE handle);
    uint32_t EPX_GET_NUM_PIN(EPX_HANDLE handle);
    uint32_t EPX_GET_NUM_SYMBOL_INFO(EPX_HANDLE handle);
    const char* EPX_GET_PHASE_NAME(EPX_HANDLE handle, int32_t w1);
    uint32_t EPX_GET_PIN_FILE(EPX_HANDLE handle, int32_t w1);
    const char* EPX_GET_PIN_NAME(EPX_HANDLE handle, int32_t w1);
    uint32_t EPX_GET_PIPELINE_INFO(EPX_HANDLE handle, PipelineInfo* info);
    const char* EPX_GET_PORT_FILE(EPX_HANDLE handle, int32_t w1);
    uint32_t EPX_GET_PROC_ID(EPX_HANDLE handle);
    uint32_t EPX_GET_PROC_MINOR_ID(EPX_HANDLE handle);
    const char* EPX_GET_PROFILE_TYPE_NAME(EPX_HANDLE handle, int32_t w1);
    int32_t EPX_GET_PROF_COLLECTOR_HANDLE(EPX_HANDLE handle, uint64_t* collector);
    uint32_t EPX_GET_SIM_MODE(EPX_HANDLE handle);
    const char* EPX_GET_SYMBOL_INFO(EPX_HANDLE handle, uint32_t w1);
    uint32_t EPX_GET_TARGET_PROPERTIES(EPX_HANDLE handle, int32_t w1);
    int32_t EPX_GLOBALSTART(EPX_HANDLE handle);
    int32_t EPX_HALT(EPX_HANDLE handle, int32_t w1);
    int32_t EPX_INIT(int32_t w1, const char* s1, uint32_t w2, const char* s2, uint32_t w3, int32_t w4,
        int32_t w5, EPX_HANDLE* newHandle);
    int32_t EPX_INIT3(int32_t w1, const char* s1, uint32_t w2, const char* s2, uint32_t w3, int32_t w4,
        int32_t w5, EPX_HANDLE* newHandle, uint64_t q);
    int32_t EPX_INIT_EX(int32_t w1, const char* s1, uint32_t w2, const char* s2, uint32_t w3, int32_t w4,
        int32_t w5, InitExOptions* options, EPX_HANDLE* newHandle);
    int32_t EPX_NUM_HBP_TYPES(EPX_HANDLE handle);
    int32_t EPX_NUM_PROFILE_TYPES(EPX_HANDLE handle);
    uint32_t EPX_PIN_CONNECT(EPX_HANDLE handle, int32_t w1, const char* s1);
    uint32_t EPX_PORT_CONNECT(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t w3, const char* s1,
        int32_t w4);
    int32_t EPX_PROCESS_MCL_COMMAND(const char* s1);
    int32_t EPX_PROCESS_MCL_COMMAND_EX(EPX_HANDLE handle, const char* s1);
    int32_t EPX_QUIT(EPX_HANDLE handle);
    int32_t EPX_READMEM(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t count, int32_t* data);
    int32_t EPX_READMEM_EX(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t count, uint32_t w3,
        const char* s1, uint32_t w4, int32_t* data);
    int32_t EPX_READMEM_WITH_STAT(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t count, uint32_t w3,
        const char* s1, uint32_t w4, int32_t w5, int32_t* data, int32_t w6, MemoryStatus* status);
    int32_t EPX_READREG(EPX_HANDLE handle, uint32_t w1, int32_t* value);
    int32_t EPX_REALTIME_SWITCH(EPX_HANDLE handle, int32_t w1);
    int32_t EPX_RESET(EPX_HANDLE handle);
    int32_t EPX_RESET_MEMMAP(EPX_HANDLE handle);
    int32_t EPX_RUN(EPX_HANDLE handle, int32_t w1);
    int32_t EPX_RUN_EX(EPX_HANDLE handle, int32_t w1, RunExOptions* options);
    int32_t EPX_SETBP(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t w3);
    int32_t EPX_SETUP_PROPERTIES(const char* s1, const char** names, const char** values, int32_t count);
    // The database shared between sessions (see SharedDriverConfigDb.h).
    void EPX_SET_DB_ACCESS();
    int32_t EPX_SET_PROFILE_TYPE(EPX_HANDLE handle, int32_t w1);
    uint32_t EPX_SET_SIM_MODE(EPX_HANDLE handle, int32_t w1);
    void EPX_SET_SYMBOL_INFO(EPX_HANDLE handle, SymbolInfo* info);
    EPX_CODE EPX_STAT(EPX_HANDLE handle);
    EPX_CODE EPX_STAT_EX(EPX_HANDLE handle, uint32_t* value);
    int32_t EPX_STEP(EPX_HANDLE handle, int32_t w1);
    int32_t EPX_VALIDATE(EPX_HANDLE handle, int32_t w1);
    int32_t EPX_WAS_HBP_HIT(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t w3);
    int32_t EPX_WRITEMEM(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t count, int32_t* data);
    int32_t EPX_WRITEMEM_EX(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t count, uint32_t w3,
        const char* s1, uint32_t w4, int32_t* data);
    int32_t EPX_WRITEMEM_WITH_STAT(EPX_HANDLE handle, uint32_t w1, int32_t w2, int32_t count, uint32_t w3,
        const char* s1, uint32_t w4, int32_t w5, int32_t* data, int32_t w6, MemoryStatus* status);
    int32_t EPX_WRITEREG(EPX_HANDLE handle, uint32_t w1, int32_t* value);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace EPXRemoteProxy
