/*
 * Turns each function id's request into one driver call and one reply. Ids whose driver takes the
 * wire's fields as they come share a template that works from the method's signature; the others
 * have a handler that reorders fields, supplies room for out values or copies records. A handler
 * reads its fields in wire order, calls the facade, then appends out values followed by the
 * result. All reads come before the call, so a field that fails to decode leaves the driver
 * untouched. Texts point into the payload and local copies live in the handler, so both outlast
 * the call.
 */
#include "RequestLayouts.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

#include "EPXFunctions.h"
#include "MessageReader.h"
#include "MessageWriter.h"
#include "WireLimits.h"

namespace EPXRemoteProxy {

namespace {

// ---------------------------------------------------------------------------
// Field codecs by C type: a request field decodes into the driver parameter
// of the same type, a result encodes by its type.

template <typename T>
T Decode(MessageReader& in);

// The general template has no body, so a driver parameter of a type without a specialisation here
// stops the build instead of being decoded by a wrong rule.
template <>
uint64_t Decode<uint64_t>(MessageReader& in) { return in.GetU64(); }
template <>
uint32_t Decode<uint32_t>(MessageReader& in) { return in.GetUInt32(); }
template <>
int32_t Decode<int32_t>(MessageReader& in) { return in.GetInt32(); }
// The driver gets a pointer into the payload, not a copy; it holds only until the next message
// replaces the payload.
template <>
const char* Decode<const char*>(MessageReader& in) { return in.GetString(); }
template <>
EPX_CODE Decode<EPX_CODE>(MessageReader& in) { return EPX_CODE(in.GetUInt32()); }

// The driver's return type picks the overload, and with it the encoding of the result.
void PutResult(MessageWriter& out, int32_t result) { out.PutInt32(result); }
void PutResult(MessageWriter& out, uint32_t result) { out.PutUInt32(result); }
void PutResult(MessageWriter& out, const char* result) { out.PutString(result); }
void PutResult(MessageWriter& out, EPX_CODE result) { out.PutUInt32(result); }

// The ids whose driver receives exactly the request's fields, in wire order,
// and whose reply is the result alone.
template <auto Method>
struct SameFields;

// Matching the member pointer's type yields the result type R and the parameter types A, so the
// driver's declaration is also the wire layout: changing a parameter there changes the request. A
// method returning void does not fit, because its result has to be stored and sent.
template <typename R, typename... A, R (EPXFunctions::*Method)(A...)>
struct SameFields<Method> {
    // For a method taking (uint64_t, uint32_t, const char*) and returning int32_t, this reads a
    // 64-bit value, a 32-bit value and a text, makes the call and appends one signed 32-bit value.
    // Decoding inside a plain argument list would leave the order of the reads unspecified.
    static void Serve(Request& r) {
        // A braced list decodes its elements from left to right.
        std::tuple<A...> args{Decode<A>(r.in)...};
        // A member pointer needs an object to be called on, so the lambda binds the driver and
        // std::apply spreads the tuple over its parameters.
        const R result = std::apply([&r](A... a) { return (r.driver.*Method)(a...); }, args);
        PutResult(r.out, result);
    }
};

// An optional record copied from the request: null when its flag is 0.
template <typename Record>
Record* OptionalRecord(MessageReader& in, Record& copy) {
    // With a flag of 0 no record bytes follow, and the next field starts right after the flag.
    if (!in.GetFlag()) return nullptr;
    // The bytes may lie unaligned in the payload, hence the copy. They are the record's memory
    // image, so its size, field order and padding are part of the protocol.
    std::memcpy(&copy, in.GetBytes(sizeof copy), sizeof copy);
    // The result points at the caller's variable, which must therefore live until the driver has
    // returned.
    return &copy;
}

// The data words of a write request: null when the flag is 0 (the count
// then reaches the driver unchecked), else count aligned words.
int32_t* OptionalWords(MessageReader& in, uint32_t count) {
    // A set flag with a count of 0 still gives a non-null pointer, so the driver can tell empty
    // data from absent data.
    return in.GetFlag() ? in.GetInt32Array(count) : nullptr;
}

// The proxy's zero-filled out array of `count` elements, null for a count of
// 0. It is the room of the array in the reply being built, so the driver
// writes straight into the reply; PutReservedArray puts it in its place.
template <typename Element>
Element* OutArray(Request& r, uint32_t count, const char* what) {
    if (count == 0) return nullptr;
    // The count is the request's own number and sizes the reservation below, so it is checked
    // first.
    CheckElementCount(count, what);
    return static_cast<Element*>(r.out.ReserveArray(count, sizeof(Element)));
}

// The driver receives word counts as signed values; the bits pass unchanged.
int32_t DriverCount(uint32_t count) { return static_cast<int32_t>(count); }

// ---------------------------------------------------------------------------
// Ids 0 and 1, answered by the proxy.

void GetValidFunctions(Request& r) {
    const std::vector<std::string> names = r.driver.GetValidFunctions();
    // The number of names goes first, as it tells the reader how many texts follow.
    r.out.PutUInt32(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) r.out.PutString(name.c_str());
}

void VerifyMissing(Request& r) {
    const char* name = r.in.GetString();
    r.out.PutByte(r.driver.VerifyMissing(name) ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Ids with out values, records or arrays.

void Config(Request& r) {
    const EPX_HANDLE handle = r.in.GetU64();
    ConfigParamList* list = r.in.GetConfigParams();
    const char* text = r.in.GetString();
    const EPX_CODE code = Decode<EPX_CODE>(r.in);
    // The driver gets the address of the local list pointer, which is valid even when the request
    // carried the null list and the pointer itself is null.
    const int32_t result = r.driver.EPX_CONFIG(handle, &list, text, code);
    // The driver may have replaced the list; the reply carries what the
    // pointer designates now.
    r.out.PutConfigParams(list);
    r.out.PutInt32(result);
}

void DspEvent2(Request& r) {
    const EPX_HANDLE handle = r.in.GetU64();
    const EPX_CODE code = Decode<EPX_CODE>(r.in);
    DspEvent2Info info{};
    DspEvent2Info* pointer = nullptr;
    // Value and text are on the wire only when the flag is set; otherwise the driver gets a null
    // pointer, not an empty record.
    if (r.in.GetFlag()) {
        info.value = r.in.GetInt32();
        info.text = r.in.GetString();
        pointer = &info;
    }
    r.out.PutInt32(r.driver.EPX_DSPEVENT2(handle, code, pointer));
}

void GetErrStrEx(Request& r) {
    const EPX_HANDLE handle = r.in.GetU64();
    // Starting from zero gives the reply defined numbers even if the driver fills none of them.
    uint32_t o[3] = {};
    const char* text = r.driver.EPX_GETERRSTR_EX(handle, &o[0], &o[1], &o[2]);
    for (uint32_t v : o) r.out.PutUInt32(v);
    r.out.PutString(text);
}

void GetErrStrEx2(Request& r) {
    const EPX_HANDLE handle = r.in.GetU64();
    uint32_t o[3] = {};
    const char* detail = nullptr;
    const char* text = r.driver.EPX_GETERRSTR_EX2(handle, &o[0], &o[1], &o[2], &detail);
    for (uint32_t v : o) r.out.PutUInt32(v);
    // The text received through the out pointer goes before the returned one, since the result
    // closes the reply.
    r.out.PutString(detail);
    r.out.PutString(text);
}

void GetErrStrEx3(Request& r) {
    constexpr uint32_t kShortSize = 64, kLongSize = 1024;
    const EPX_HANDLE handle = r.in.GetU64();
    // The driver is never told of more room than the local buffers have: a requested 200 becomes
    // 64 here, while a requested 10 stays 10.
    const uint32_t size1 = std::min(r.in.GetUInt32(), kShortSize);
    const uint32_t size2 = std::min(r.in.GetUInt32(), kLongSize);
    int32_t o1 = 0;
    uint32_t o[6] = {};
    char shortText[kShortSize] = {};
    char longText[kLongSize] = {};
    const int32_t result = r.driver.EPX_GETERRSTR_EX3(handle, &o1, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5],
                                                      shortText, size1, longText, size2);
    r.out.PutInt32(o1);
    for (uint32_t v : o) r.out.PutUInt32(v);
    // The buffers are handed over with their full sizes, not the requested ones; what the driver
    // did not write is still zero from the initialisation.
    r.out.PutBuffer(shortText, kShortSize);
    r.out.PutBuffer(longText, kLongSize);
    r.out.PutInt32(result);
}

void GetContextConst(Request& r) {
    const EPX_HANDLE handle = r.in.GetU64();
    const char* name = r.in.GetString();
    uint32_t value = 0;
    const int32_t result = r.driver.EPX_GET_CONTEXT_CONST(handle, name, &value);
    r.out.PutUInt32(value);
    r.out.PutInt32(result);
}

void GetExecPacketInfo(Request& r) {
    constexpr uint32_t kBlockEntries = 64;
    const EPX_HANDLE handle = r.in.GetU64();
    std::vector<uint64_t> block(kBlockEntries, 0);
    // The driver may fill this block or point entries at memory of its own. The count starts at 0,
    // so a driver that sets nothing yields an empty array.
    ExecPacketInfo info{0, block.data()};
    const int32_t result = r.driver.EPX_GET_EXEC_PACKET_INFO(handle, &info);
    // With the proxy's block of 64 still in place, a reported 100 is sent as 64; if the driver has
    // put its own array there, all 100 entries are sent.
    uint32_t count = info.count;
    // A count beyond the proxy's block, with the block still in use, is
    // cut to the block: nothing past it is read.
    if (info.entries == block.data()) count = std::min(count, kBlockEntries);
    r.out.PutUInt32(count);
    r.out.PutPairArray(info.entries, count);
    r.out.PutInt32(result);
}

void GetPipelineInfo(Request& r) {
    const EPX_HANDLE handle = r.in.GetU64();
    PipelineInfo info{};
    const uint32_t result = r.driver.EPX_GET_PIPELINE_INFO(handle, &info);
    // The record goes out as its memory image, so its layout in this build is the wire format.
    // Fields the driver leaves alone are sent as zero.
    r.out.PutBytes(&info, sizeof info);
    r.out.PutUInt32(result);
}

void GetProfCollectorHandle(Request& r) {
    const EPX_HANDLE handle = r.in.GetU64();
    uint64_t collector = 0;  // not sent back
    r.out.PutInt32(r.driver.EPX_GET_PROF_COLLECTOR_HANDLE(handle, &collector));
}

// The seven leading fields of the three initialisation calls.
struct InitFields {
    // Members are initialised in the order they are declared, whatever the constructor's list
    // says. This order is therefore the wire order, and moving a member would make the fields
    // decode wrongly.
    int32_t w1;
    const char* s1;
    uint32_t w2;
    const char* s2;
    uint32_t w3;
    int32_t w4;
    int32_t w5;

    explicit InitFields(MessageReader& in)
        : w1(in.GetInt32()), s1(in.GetString()), w2(in.GetUInt32()), s2(in.GetString()),
          w3(in.GetUInt32()), w4(in.GetInt32()), w5(in.GetInt32()) {}
};

// The handle is sent whatever the result is; it is 0 when the driver did not set one.
void PutNewHandle(Request& r, EPX_HANDLE handle, int32_t result) {
    r.out.PutU64(handle);
    r.out.PutInt32(result);
}

void Init(Request& r) {
    const InitFields f(r.in);
    EPX_HANDLE handle = 0;
    const int32_t result = r.driver.EPX_INIT(f.w1, f.s1, f.w2, f.s2, f.w3, f.w4, f.w5, &handle);
    PutNewHandle(r, handle, result);
}

void Init3(Request& r) {
    const InitFields f(r.in);
    // This field is eighth on the wire but ninth for the driver, which takes the address for the
    // new handle before it.
    const uint64_t q = r.in.GetU64();
    EPX_HANDLE handle = 0;
    const int32_t result = r.driver.EPX_INIT3(f.w1, f.s1, f.w2, f.s2, f.w3, f.w4, f.w5, &handle, q);
    PutNewHandle(r, handle, result);
}

void InitEx(Request& r) {
    const InitFields f(r.in);
    InitExOptions options{};
    InitExOptions* pointer = nullptr;
    if (r.in.GetFlag()) {
        // Version and size are fixed by the proxy; the request supplies only the flag and the
        // text.
        options.version = 5;
        options.size = 48;
        options.text = r.in.GetString();
        pointer = &options;
    }
    EPX_HANDLE handle = 0;
    // Here the address for the new handle comes last, after the options.
    const int32_t result = r.driver.EPX_INIT_EX(f.w1, f.s1, f.w2, f.s2, f.w3, f.w4, f.w5, pointer, &handle);
    PutNewHandle(r, handle, result);
}

// The leading fields of the memory calls: the count comes first on the
// wire, fourth for the driver.
struct MemoryFields {
    // Declaration order is the wire order here too, so the count has to stay the first member.
    uint32_t count;
    EPX_HANDLE handle;
    uint32_t w1;
    int32_t w2;

    explicit MemoryFields(MessageReader& in)
        : count(in.GetUInt32()), handle(in.GetU64()), w1(in.GetUInt32()), w2(in.GetInt32()) {}
};

// The further fields of the _EX and _WITH_STAT memory calls.
struct MemoryExFields {
    // These fields directly follow MemoryFields on the wire, so a handler must construct that one
    // first.
    uint32_t w3;
    const char* s;
    uint32_t w4;

    explicit MemoryExFields(MessageReader& in) : w3(in.GetUInt32()), s(in.GetString()), w4(in.GetUInt32()) {}
};

void ReadMem(Request& r) {
    const MemoryFields m(r.in);
    // For a count of 16 this is room for 16 zeroed 32-bit words inside the reply; for a count of 0
    // the driver gets null.
    int32_t* data = OutArray<int32_t>(r, m.count, "the data array");
    const int32_t result = r.driver.EPX_READMEM(m.handle, m.w1, m.w2, DriverCount(m.count), data);
    // The array takes its place ahead of the result, and it is sent whatever the result says.
    r.out.PutReservedArray(data);
    r.out.PutInt32(result);
}

void ReadMemEx(Request& r) {
    const MemoryFields m(r.in);
    const MemoryExFields x(r.in);
    int32_t* data = OutArray<int32_t>(r, m.count, "the data array");
    const int32_t result =
        r.driver.EPX_READMEM_EX(m.handle, m.w1, m.w2, DriverCount(m.count), x.w3, x.s, x.w4, data);
    r.out.PutReservedArray(data);
    r.out.PutInt32(result);
}

void ReadMemWithStat(Request& r) {
    const MemoryFields m(r.in);
    const MemoryExFields x(r.in);
    // These two are neighbours on the wire, but the driver takes one before the data pointer and
    // the other between the data and status pointers.
    const int32_t w5 = r.in.GetInt32();
    const int32_t w6 = r.in.GetInt32();
    int32_t* data = OutArray<int32_t>(r, m.count, "the data array");
    // There is one status record for each data word, so the same count sizes both arrays.
    MemoryStatus* status = OutArray<MemoryStatus>(r, m.count, "the status array");
    const int32_t result = r.driver.EPX_READMEM_WITH_STAT(m.handle, m.w1, m.w2, DriverCount(m.count), x.w3, x.s,
                                                          x.w4, w5, data, w6, status);
    r.out.PutReservedArray(data);
    r.out.PutReservedArray(status);
    r.out.PutInt32(result);
}

void ReadReg(Request& r) {
    const EPX_HANDLE handle = r.in.GetU64();
    const uint32_t reg = r.in.GetUInt32();
    int32_t value = 0;
    const int32_t result = r.driver.EPX_READREG(handle, reg, &value);
    // The value is sent even when the call fails; it is then 0 unless the driver wrote to it.
    r.out.PutInt32(value);
    r.out.PutInt32(result);
}

void RunEx(Request& r) {
    const EPX_HANDLE handle = r.in.GetU64();
    const int32_t w = r.in.GetInt32();
    RunExOptions options{};
    RunExOptions* pointer = OptionalRecord(r.in, options);
    r.out.PutInt32(r.driver.EPX_RUN_EX(handle, w, pointer));
}

void SetupProperties(Request& r) {
    // A single count serves both tables. It is first on the wire and last for the driver, and it
    // is passed on even if a table decodes to null.
    const uint32_t count = r.in.GetUInt32();
    const char* text = r.in.GetString();
    const char** names = r.in.GetStringArray(count);
    const char** values = r.in.GetStringArray(count);
    r.out.PutInt32(r.driver.EPX_SETUP_PROPERTIES(text, names, values, DriverCount(count)));
}

// The request is the id alone: the facade hands the driver the shared
// database in place of the value passed here.
void SetDbAccess(Request& r) {
    // Nothing is appended to the reply, not even a result.
    r.driver.EPX_SET_DB_ACCESS(0);
}

void SetSymbolInfo(Request& r) {
    const EPX_HANDLE handle = r.in.GetU64();
    SymbolInfo info{};
    SymbolInfo* pointer = OptionalRecord(r.in, info);
    // This call adds no field to the reply either.
    r.driver.EPX_SET_SYMBOL_INFO(handle, pointer);
}

// A 32-bit value behind a flag, handed to the driver through a pointer to the
// proxy's copy of it; not sent back.
template <typename T>
T* OptionalValue(MessageReader& in, T& copy) {
    if (!in.GetFlag()) return nullptr;
    // The pointer's type selects the reader: unsigned for StatEx, signed for WriteReg.
    copy = Decode<T>(in);
    return &copy;
}

void StatEx(Request& r) {
    const EPX_HANDLE handle = r.in.GetU64();
    uint32_t value = 0;
    uint32_t* pointer = OptionalValue(r.in, value);
    PutResult(r.out, r.driver.EPX_STAT_EX(handle, pointer));
}

void WriteMem(Request& r) {
    const MemoryFields m(r.in);
    int32_t* data = OptionalWords(r.in, m.count);
    // Without data the count is passed on as it came, so 4294967295 reaches the driver as -1.
    r.out.PutInt32(r.driver.EPX_WRITEMEM(m.handle, m.w1, m.w2, DriverCount(m.count), data));
}

void WriteMemEx(Request& r) {
    const MemoryFields m(r.in);
    const MemoryExFields x(r.in);
    int32_t* data = OptionalWords(r.in, m.count);
    r.out.PutInt32(
        r.driver.EPX_WRITEMEM_EX(m.handle, m.w1, m.w2, DriverCount(m.count), x.w3, x.s, x.w4, data));
}

void WriteMemWithStat(Request& r) {
    const MemoryFields m(r.in);
    const MemoryExFields x(r.in);
    const int32_t w5 = r.in.GetInt32();
    // The flag and the words lie between the two single values on the wire. Reading the second
    // value earlier would take the flag and the first data bytes for it.
    int32_t* data = OptionalWords(r.in, m.count);
    const int32_t w6 = r.in.GetInt32();
    MemoryStatus* status = OutArray<MemoryStatus>(r, m.count, "the status array");
    const int32_t result = r.driver.EPX_WRITEMEM_WITH_STAT(m.handle, m.w1, m.w2, DriverCount(m.count), x.w3, x.s,
                                                           x.w4, w5, data, w6, status);
    // Only the status records go back; the written words are not echoed.
    r.out.PutReservedArray(status);
    r.out.PutInt32(result);
}

void WriteReg(Request& r) {
    const EPX_HANDLE handle = r.in.GetU64();
    const uint32_t reg = r.in.GetUInt32();
    int32_t value = 0;
    // A clear flag gives the driver a null pointer, which differs from a pointer to the value 0.
    int32_t* pointer = OptionalValue(r.in, value);
    r.out.PutInt32(r.driver.EPX_WRITEREG(handle, reg, pointer));
}

// Naming a method here instantiates its Serve function, so a signature the codecs above cannot
// handle shows up at build time.
template <auto Method>
constexpr RequestHandler Same = &SameFields<Method>::Serve;

using F = EPXFunctions;

}  // namespace

// The position in the table is the function id, so an entry inserted or removed in the middle
// shifts every id after it. One entry too many does not compile, but one too few would leave a
// null handler at the end. The extern declaration in the header gives this const array external
// linkage.
const RequestHandler kRequestHandlers[kFunctionCount] = {
    /*  0 */ GetValidFunctions,
    /*  1 */ VerifyMissing,
    /*  2 */ Same<&F::EPX_ADD_MEMMAP>,
    /*  3 */ Same<&F::EPX_CLEARBP>,
    /*  4 */ Same<&F::EPX_CLEAR_MEMMAP>,
    /*  5 */ Config,
    /*  6 */ Same<&F::EPX_DSPEVENT>,
    /*  7 */ DspEvent2,
    /*  8 */ Same<&F::EPX_ENABLE_GLOBAL_BKPTS>,
    /*  9 */ Same<&F::EPX_GETCAPABILITIES>,
    /* 10 */ Same<&F::EPX_GETERRSTR>,
    /* 11 */ GetErrStrEx,
    /* 12 */ GetErrStrEx2,
    /* 13 */ GetErrStrEx3,
    /* 14 */ Same<&F::EPX_GETPROCTYPE>,
    /* 15 */ Same<&F::EPX_GETREV>,
    /* 16 */ GetContextConst,
    /* 17 */ GetExecPacketInfo,
    /* 18 */ Same<&F::EPX_GET_EXT_CAPABILITIES>,
    /* 19 */ Same<&F::EPX_GET_HBP_TYPE_NAME>,
    /* 20 */ Same<&F::EPX_GET_NUM_PHASE>,
    /* 21 */ Same<&F::EPX_GET_NUM_PIN>,
    /* 22 */ Same<&F::EPX_GET_NUM_SYMBOL_INFO>,
    /* 23 */ Same<&F::EPX_GET_PHASE_NAME>,
    /* 24 */ Same<&F::EPX_GET_PIN_FILE>,
    /* 25 */ Same<&F::EPX_GET_PIN_NAME>,
    /* 26 */ GetPipelineInfo,
    /* 27 */ Same<&F::EPX_GET_PORT_FILE>,
    /* 28 */ Same<&F::EPX_GET_PROC_ID>,
    /* 29 */ Same<&F::EPX_GET_PROC_MINOR_ID>,
    /* 30 */ Same<&F::EPX_GET_PROFILE_TYPE_NAME>,
    /* 31 */ GetProfCollectorHandle,
    /* 32 */ Same<&F::EPX_GET_SIM_MODE>,
    /* 33 */ Same<&F::EPX_GET_SYMBOL_INFO>,
    /* 34 */ Same<&F::EPX_GET_TARGET_PROPERTIES>,
    /* 35 */ Same<&F::EPX_GLOBALSTART>,
    /* 36 */ Same<&F::EPX_HALT>,
    /* 37 */ Init,
    /* 38 */ Init3,
    /* 39 */ InitEx,
    /* 40 */ Same<&F::EPX_NUM_HBP_TYPES>,
    /* 41 */ Same<&F::EPX_NUM_PROFILE_TYPES>,
    /* 42 */ Same<&F::EPX_PIN_CONNECT>,
    /* 43 */ Same<&F::EPX_PORT_CONNECT>,
    /* 44 */ Same<&F::EPX_PROCESS_MCL_COMMAND>,
    /* 45 */ Same<&F::EPX_PROCESS_MCL_COMMAND_EX>,
    /* 46 */ Same<&F::EPX_QUIT>,
    /* 47 */ ReadMem,
    /* 48 */ ReadMemEx,
    /* 49 */ ReadMemWithStat,
    /* 50 */ ReadReg,
    /* 51 */ Same<&F::EPX_REALTIME_SWITCH>,
    /* 52 */ Same<&F::EPX_RESET>,
    /* 53 */ Same<&F::EPX_RESET_MEMMAP>,
    /* 54 */ Same<&F::EPX_RUN>,
    /* 55 */ RunEx,
    /* 56 */ Same<&F::EPX_SETBP>,
    /* 57 */ SetupProperties,
    /* 58 */ SetDbAccess,
    /* 59 */ Same<&F::EPX_SET_PROFILE_TYPE>,
    /* 60 */ Same<&F::EPX_SET_SIM_MODE>,
    /* 61 */ SetSymbolInfo,
    /* 62 */ Same<&F::EPX_STAT>,
    /* 63 */ StatEx,
    /* 64 */ Same<&F::EPX_STEP>,
    /* 65 */ Same<&F::EPX_VALIDATE>,
    /* 66 */ Same<&F::EPX_WAS_HBP_HIT>,
    /* 67 */ WriteMem,
    /* 68 */ WriteMemEx,
    /* 69 */ WriteMemWithStat,
    /* 70 */ WriteReg,
};

}  // namespace EPXRemoteProxy
