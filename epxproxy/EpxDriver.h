// The target-driver interface: the records that travel through the driver's
// entry points and the exact parameter list of each of the 69 EPX_ entry
// points, in the order in which the driver receives them.
//
// A driver library exports these with C linkage, under their names or under
// the same names with a leading underscore. Record layouts are binding:
// several records are carried byte for byte on the wire, so every size and
// offset below is checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Driver handle as stored by EPX_INIT, EPX_INIT3 and EPX_INIT_EX; opaque.
typedef uint64_t EPX_HANDLE;

// A 32-bit code of the driver interface (the event of EPX_DSPEVENT and
// EPX_DSPEVENT2, the last argument of EPX_CONFIG, the result of EPX_STAT and
// EPX_STAT_EX). Passed by value; its own type so that it is never mistaken
// for an ordinary number.
enum EPX_CODE : uint32_t {};

// One configuration parameter. `type` selects which fields carry the value:
//   0           `count` texts in value.texts, a number in extra.number
//   1, 6, 9, 10 `count` 1: one text in value.text; else `size` bytes in value.buffer
//   2           four numbers: `count`, `size`, value.numbers[0] and [1]
//   3           `size` bytes in value.buffer
//   5, 8        `size` bytes in value.buffer, a text in extra.text
//   any other   not supported
// Fields that the type does not use are 0.
struct EPX_CONFIG_PARAM {
    int32_t type;
    const char* name;
    int32_t id;
    int32_t padding20;  // keeps `count` at offset 24
    int32_t count;
    int32_t size;
    union {
        const char* const* texts;
        const char* text;
        char* buffer;
        int32_t numbers[2];
    } value;
    union {
        int32_t number;
        const char* text;
    } extra;
};

// The list of EPX_CONFIG: `count` consecutive records at `params`.
struct ConfigParamList {
    int32_t count;
    EPX_CONFIG_PARAM* params;
};

// Optional record of EPX_INIT_EX. The proxy fills `version` 5, `size` 48 and
// `text`, and zeroes everything else.
struct InitExOptions {
    uint32_t version;
    uint32_t size;
    uint64_t reserved8;
    uint64_t reserved16;
    const char* text;
    uint64_t reserved32;
    uint64_t reserved40;
    const char* text2;
    uint64_t reserved56[5];
    uint64_t reserved96;
    uint32_t reserved104;
    uint64_t reserved112;
    uint64_t reserved120;
};

// In/out record of EPX_GET_EXEC_PACKET_INFO: the driver sets `count` and fills
// the caller's block at `entries` or points `entries` at an array of its own.
struct ExecPacketInfo {
    uint32_t count;
    uint64_t* entries;
};

// Out record of EPX_GET_PIPELINE_INFO; its contents are the driver's.
struct PipelineInfo {
    alignas(8) unsigned char bytes[376];
};

// Optional in record of EPX_SET_SYMBOL_INFO; its contents are the driver's.
struct SymbolInfo {
    alignas(8) unsigned char bytes[24];
};

// Optional in record of EPX_RUN_EX.
struct RunExOptions {
    uint32_t values[3];
};

// Optional in record of EPX_DSPEVENT2.
struct DspEvent2Info {
    int32_t value;
    const char* text;
};

// Element of the status arrays of EPX_READMEM_WITH_STAT and
// EPX_WRITEMEM_WITH_STAT.
struct MemoryStatus {
    uint32_t status;
    int32_t detail;
};

}  // extern "C"

static_assert(sizeof(EPX_CODE) == 4, "EPX_CODE is 32 bits");
static_assert(sizeof(EPX_CONFIG_PARAM) == 48, "EPX_CONFIG_PARAM layout");
static_assert(offsetof(EPX_CONFIG_PARAM, type) == 0, "EPX_CONFIG_PARAM layout");
static_assert(offsetof(EPX_CONFIG_PARAM, name) == 8, "EPX_CONFIG_PARAM layout");
static_assert(offsetof(EPX_CONFIG_PARAM, id) == 16, "EPX_CONFIG_PARAM layout");
static_assert(offsetof(EPX_CONFIG_PARAM, count) == 24, "EPX_CONFIG_PARAM layout");
static_assert(offsetof(EPX_CONFIG_PARAM, size) == 28, "EPX_CONFIG_PARAM layout");
static_assert(offsetof(EPX_CONFIG_PARAM, value) == 32, "EPX_CONFIG_PARAM layout");
static_assert(offsetof(EPX_CONFIG_PARAM, extra) == 40, "EPX_CONFIG_PARAM layout");
static_assert(sizeof(ConfigParamList) == 16, "ConfigParamList layout");
static_assert(offsetof(ConfigParamList, count) == 0, "ConfigParamList layout");
static_assert(offsetof(ConfigParamList, params) == 8, "ConfigParamList layout");
static_assert(sizeof(InitExOptions) == 128, "InitExOptions layout");
static_assert(offsetof(InitExOptions, size) == 4, "InitExOptions layout");
static_assert(offsetof(InitExOptions, reserved8) == 8, "InitExOptions layout");
static_assert(offsetof(InitExOptions, text) == 24, "InitExOptions layout");
static_assert(offsetof(InitExOptions, text2) == 48, "InitExOptions layout");
static_assert(offsetof(InitExOptions, reserved56) == 56, "InitExOptions layout");
static_assert(offsetof(InitExOptions, reserved96) == 96, "InitExOptions layout");
static_assert(offsetof(InitExOptions, reserved104) == 104, "InitExOptions layout");
static_assert(offsetof(InitExOptions, reserved112) == 112, "InitExOptions layout");
static_assert(offsetof(InitExOptions, reserved120) == 120, "InitExOptions layout");
static_assert(sizeof(ExecPacketInfo) == 16, "ExecPacketInfo layout");
static_assert(offsetof(ExecPacketInfo, entries) == 8, "ExecPacketInfo layout");
static_assert(sizeof(PipelineInfo) == 376, "PipelineInfo layout");
static_assert(sizeof(SymbolInfo) == 24, "SymbolInfo layout");
static_assert(sizeof(RunExOptions) == 12, "RunExOptions layout");
static_assert(offsetof(RunExOptions, values) == 0, "RunExOptions layout");
static_assert(sizeof(DspEvent2Info) == 16, "DspEvent2Info layout");
static_assert(offsetof(DspEvent2Info, text) == 8, "DspEvent2Info layout");
static_assert(sizeof(MemoryStatus) == 8, "MemoryStatus layout");
static_assert(offsetof(MemoryStatus, detail) == 4, "MemoryStatus layout");

// The 69 entry points: X(function id, name, result type, parameter types).
// This one list defines the driver interface. For each, this header declares
// the function type NAME_FN (C linkage), so a driver can declare `NAME_FN
// NAME;` and the compiler checks its definition, and the proxy can hold a
// `NAME_FN*`; the proxy's function ids, names and traced wrappers are made
// from the list too.
#define EPX_ENTRY_POINTS(X)                                                                                \
    X(2, EPX_ADD_MEMMAP, int32_t, (EPX_HANDLE, uint32_t, int32_t, int32_t, int32_t))                       \
    X(3, EPX_CLEARBP, int32_t, (EPX_HANDLE, uint32_t, int32_t, int32_t))                                   \
    X(4, EPX_CLEAR_MEMMAP, int32_t, (EPX_HANDLE, uint32_t, int32_t))                                       \
    X(5, EPX_CONFIG, int32_t, (EPX_HANDLE, ConfigParamList**, const char*, EPX_CODE))                      \
    X(6, EPX_DSPEVENT, int32_t, (EPX_HANDLE, EPX_CODE))                                                    \
    X(7, EPX_DSPEVENT2, int32_t, (EPX_HANDLE, EPX_CODE, DspEvent2Info*))                                   \
    X(8, EPX_ENABLE_GLOBAL_BKPTS, int32_t, (EPX_HANDLE, int32_t))                                          \
    X(9, EPX_GETCAPABILITIES, int32_t, (EPX_HANDLE))                                                       \
    X(10, EPX_GETERRSTR, const char*, (EPX_HANDLE))                                                        \
    X(11, EPX_GETERRSTR_EX, const char*, (EPX_HANDLE, uint32_t*, uint32_t*, uint32_t*))                    \
    X(12, EPX_GETERRSTR_EX2, const char*, (EPX_HANDLE, uint32_t*, uint32_t*, uint32_t*, const char**))     \
    X(13, EPX_GETERRSTR_EX3, int32_t,                                                                      \
      (EPX_HANDLE, int32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, char*,      \
       uint32_t, char*, uint32_t))                                                                         \
    X(14, EPX_GETPROCTYPE, int32_t, (EPX_HANDLE))                                                          \
    X(15, EPX_GETREV, int32_t, (EPX_HANDLE))                                                               \
    X(16, EPX_GET_CONTEXT_CONST, int32_t, (EPX_HANDLE, const char*, uint32_t*))                            \
    X(17, EPX_GET_EXEC_PACKET_INFO, int32_t, (EPX_HANDLE, ExecPacketInfo*))                                \
    X(18, EPX_GET_EXT_CAPABILITIES, uint32_t, (EPX_HANDLE, int32_t))                                       \
    X(19, EPX_GET_HBP_TYPE_NAME, const char*, (EPX_HANDLE, int32_t))                                       \
    X(20, EPX_GET_NUM_PHASE, uint32_t, (EPX_HANDLE))                                                       \
    X(21, EPX_GET_NUM_PIN, uint32_t, (EPX_HANDLE))                                                         \
    X(22, EPX_GET_NUM_SYMBOL_INFO, uint32_t, (EPX_HANDLE))                                                 \
    X(23, EPX_GET_PHASE_NAME, const char*, (EPX_HANDLE, int32_t))                                          \
    X(24, EPX_GET_PIN_FILE, uint32_t, (EPX_HANDLE, int32_t))                                               \
    X(25, EPX_GET_PIN_NAME, const char*, (EPX_HANDLE, int32_t))                                            \
    X(26, EPX_GET_PIPELINE_INFO, uint32_t, (EPX_HANDLE, PipelineInfo*))                                    \
    X(27, EPX_GET_PORT_FILE, const char*, (EPX_HANDLE, int32_t))                                           \
    X(28, EPX_GET_PROC_ID, uint32_t, (EPX_HANDLE))                                                         \
    X(29, EPX_GET_PROC_MINOR_ID, uint32_t, (EPX_HANDLE))                                                   \
    X(30, EPX_GET_PROFILE_TYPE_NAME, const char*, (EPX_HANDLE, int32_t))                                   \
    X(31, EPX_GET_PROF_COLLECTOR_HANDLE, int32_t, (EPX_HANDLE, uint64_t*))                                 \
    X(32, EPX_GET_SIM_MODE, uint32_t, (EPX_HANDLE))                                                        \
    X(33, EPX_GET_SYMBOL_INFO, const char*, (EPX_HANDLE, uint32_t))                                        \
    X(34, EPX_GET_TARGET_PROPERTIES, uint32_t, (EPX_HANDLE, int32_t))                                      \
    X(35, EPX_GLOBALSTART, int32_t, (EPX_HANDLE))                                                          \
    X(36, EPX_HALT, int32_t, (EPX_HANDLE, int32_t))                                                        \
    X(37, EPX_INIT, int32_t,                                                                               \
      (int32_t, const char*, uint32_t, const char*, uint32_t, int32_t, int32_t, EPX_HANDLE*))              \
    X(38, EPX_INIT3, int32_t,                                                                              \
      (int32_t, const char*, uint32_t, const char*, uint32_t, int32_t, int32_t, EPX_HANDLE*, uint64_t))    \
    X(39, EPX_INIT_EX, int32_t,                                                                            \
      (int32_t, const char*, uint32_t, const char*, uint32_t, int32_t, int32_t, InitExOptions*,            \
       EPX_HANDLE*))                                                                                       \
    X(40, EPX_NUM_HBP_TYPES, int32_t, (EPX_HANDLE))                                                        \
    X(41, EPX_NUM_PROFILE_TYPES, int32_t, (EPX_HANDLE))                                                    \
    X(42, EPX_PIN_CONNECT, uint32_t, (EPX_HANDLE, int32_t, const char*))                                   \
    X(43, EPX_PORT_CONNECT, uint32_t, (EPX_HANDLE, uint32_t, int32_t, int32_t, const char*, int32_t))      \
    X(44, EPX_PROCESS_MCL_COMMAND, int32_t, (const char*))                                                 \
    X(45, EPX_PROCESS_MCL_COMMAND_EX, int32_t, (EPX_HANDLE, const char*))                                  \
    X(46, EPX_QUIT, int32_t, (EPX_HANDLE))                                                                 \
    X(47, EPX_READMEM, int32_t, (EPX_HANDLE, uint32_t, int32_t, int32_t, int32_t*))                        \
    X(48, EPX_READMEM_EX, int32_t,                                                                         \
      (EPX_HANDLE, uint32_t, int32_t, int32_t, uint32_t, const char*, uint32_t, int32_t*))                 \
    X(49, EPX_READMEM_WITH_STAT, int32_t,                                                                  \
      (EPX_HANDLE, uint32_t, int32_t, int32_t, uint32_t, const char*, uint32_t, int32_t, int32_t*,         \
       int32_t, MemoryStatus*))                                                                            \
    X(50, EPX_READREG, int32_t, (EPX_HANDLE, uint32_t, int32_t*))                                          \
    X(51, EPX_REALTIME_SWITCH, int32_t, (EPX_HANDLE, int32_t))                                             \
    X(52, EPX_RESET, int32_t, (EPX_HANDLE))                                                                \
    X(53, EPX_RESET_MEMMAP, int32_t, (EPX_HANDLE))                                                         \
    X(54, EPX_RUN, int32_t, (EPX_HANDLE, int32_t))                                                         \
    X(55, EPX_RUN_EX, int32_t, (EPX_HANDLE, int32_t, RunExOptions*))                                       \
    X(56, EPX_SETBP, int32_t, (EPX_HANDLE, uint32_t, int32_t, int32_t))                                    \
    X(57, EPX_SETUP_PROPERTIES, int32_t, (const char*, const char**, const char**, int32_t))               \
    X(58, EPX_SET_DB_ACCESS, void, (uint64_t))                                                             \
    X(59, EPX_SET_PROFILE_TYPE, int32_t, (EPX_HANDLE, int32_t))                                            \
    X(60, EPX_SET_SIM_MODE, uint32_t, (EPX_HANDLE, int32_t))                                               \
    X(61, EPX_SET_SYMBOL_INFO, void, (EPX_HANDLE, SymbolInfo*))                                            \
    X(62, EPX_STAT, EPX_CODE, (EPX_HANDLE))                                                                \
    X(63, EPX_STAT_EX, EPX_CODE, (EPX_HANDLE, uint32_t*))                                                  \
    X(64, EPX_STEP, int32_t, (EPX_HANDLE, int32_t))                                                        \
    X(65, EPX_VALIDATE, int32_t, (EPX_HANDLE, int32_t))                                                    \
    X(66, EPX_WAS_HBP_HIT, int32_t, (EPX_HANDLE, uint32_t, int32_t, int32_t))                              \
    X(67, EPX_WRITEMEM, int32_t, (EPX_HANDLE, uint32_t, int32_t, int32_t, int32_t*))                       \
    X(68, EPX_WRITEMEM_EX, int32_t,                                                                        \
      (EPX_HANDLE, uint32_t, int32_t, int32_t, uint32_t, const char*, uint32_t, int32_t*))                 \
    X(69, EPX_WRITEMEM_WITH_STAT, int32_t,                                                                 \
      (EPX_HANDLE, uint32_t, int32_t, int32_t, uint32_t, const char*, uint32_t, int32_t, int32_t*,         \
       int32_t, MemoryStatus*))                                                                            \
    X(70, EPX_WRITEREG, int32_t, (EPX_HANDLE, uint32_t, int32_t*))

extern "C" {
#define EPX_DECLARE_FUNCTION_TYPE(id, name, result, params) typedef result name##_FN params;
EPX_ENTRY_POINTS(EPX_DECLARE_FUNCTION_TYPE)
#undef EPX_DECLARE_FUNCTION_TYPE
}

// Number of entry points, and the function-id range they occupy (ids 0 and 1
// are answered by the proxy itself).
constexpr int kEpxEntryPointCount = 69;
constexpr int kEpxFirstEntryPointId = 2;
constexpr int kEpxLastEntryPointId = 70;
