// The call trace of driver entry points.
//
// A `TracedFunction` is one row of the driver's function table: the entry
// point's address (null when the driver lacks it), its name, and the log
// context and tag its lines carry. `Call<NAME_FN>(args...)` makes the traced
// call:
//
//   TracedFunction& row = table[47];           // {address, "EPX_READMEM", nullptr, 0}
//   row.RequireResolved();                      // before any other work of the wrapper
//   int32_t rc = row.Call<EPX_READMEM_FN>(handle, page, address, count, data);
//
// which, in this order:
//   1. when logging is on, logs the call text with LogText(context, tag, 3, 2, text);
//   2. calls the entry point;
//   3. when logging is (still) on, logs the call text built anew from the same
//      arguments (so out values show what the driver wrote) with " = " and the
//      result appended, with LogText(context, tag, 3, 3, text); entry points
//      without a result log the call text alone;
//   4. returns the result.
// While logging is off nothing is formatted. The configurator is asked for
// every text whether arguments and results are shown; when it says no, the
// text is the entry point's name alone.
//
// Wrappers that do their own work around the call (a directory switch, path
// rewriting) can call RequireResolved() first and then Call<>() as above; the
// pieces (FormatCall, AppendResult, AppendStatusResult) are public for
// wrappers that must build the texts themselves.
//
// FormatCall has one form per parameter list of the driver interface: each
// argument is printed by its type (see PrintArgument below), and the lists
// that carry arrays or sized buffers have their own overloads, which take the
// element count or buffer size from the neighbouring argument so that nothing
// is read past an array.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "ArgumentStream.h"
#include "EpxDriver.h"
#include "Logging/Logger.h"

namespace EPXRemoteProxy {

// Whether call texts show their arguments and results (asked anew each time).
bool AreParametersTraced();

// The call text when arguments are not shown.
inline std::string NameAlone(const char* name) { return name != nullptr ? name : ""; }

// ---- argument forms by type -------------------------------------------------

inline void PrintArgument(ArgumentStream& s, uint64_t value) { s.PrintHex64(value); }  // handles too
inline void PrintArgument(ArgumentStream& s, uint32_t value) { s.PrintHex32(value); }
inline void PrintArgument(ArgumentStream& s, int32_t value) { s.PrintHexInt(value); }
inline void PrintArgument(ArgumentStream& s, EPX_CODE code) { s.PrintNumber(static_cast<uint32_t>(code)); }
inline void PrintArgument(ArgumentStream& s, const char* text) { s.PrintString(text); }
inline void PrintArgument(ArgumentStream& s, uint32_t* value) { s.PrintUIntPointer(value); }
inline void PrintArgument(ArgumentStream& s, uint64_t* value) { s.PrintHex64Pointer(value); }
inline void PrintArgument(ArgumentStream& s, ConfigParamList** list) { s.PrintConfigList(list); }
inline void PrintArgument(ArgumentStream& s, RunExOptions* options) { s.PrintRunExOptions(options); }
inline void PrintArgument(ArgumentStream& s, InitExOptions* options) { s.PrintInitExOptions(options); }
inline void PrintArgument(ArgumentStream& s, DspEvent2Info* record) { s.PrintRecordPointer(record); }
inline void PrintArgument(ArgumentStream& s, ExecPacketInfo* record) { s.PrintRecordPointer(record); }
inline void PrintArgument(ArgumentStream& s, PipelineInfo* record) { s.PrintRecordPointer(record); }
inline void PrintArgument(ArgumentStream& s, SymbolInfo* record) { s.PrintRecordPointer(record); }
// These are arrays or sized buffers in some entry points: only the overloads
// of FormatCall below, which know the count, may print them.
void PrintArgument(ArgumentStream&, int32_t*) = delete;
void PrintArgument(ArgumentStream&, const char**) = delete;
void PrintArgument(ArgumentStream&, char*) = delete;
void PrintArgument(ArgumentStream&, MemoryStatus*) = delete;

// ---- call texts ---------------------------------------------------------------

// Any parameter list whose arguments all print by their type.
template <typename... Args>
std::string FormatCall(const char* name, Args... args) {
    if (!AreParametersTraced()) return NameAlone(name);
    ArgumentStream stream = ArgumentStream::ForCall(name);
    ((stream.NextArgument(), PrintArgument(stream, args)), ...);
    return stream.FinishCall();
}

// EPX_READREG, EPX_WRITEREG: one value behind the pointer.
std::string FormatCall(const char* name, EPX_HANDLE handle, uint32_t reg, int32_t* value);
// EPX_READMEM, EPX_WRITEMEM: `count` words of data.
std::string FormatCall(const char* name, EPX_HANDLE handle, uint32_t page, int32_t address, int32_t count,
                       int32_t* data);
// EPX_READMEM_EX, EPX_WRITEMEM_EX.
std::string FormatCall(const char* name, EPX_HANDLE handle, uint32_t page, int32_t address, int32_t count,
                       uint32_t a, const char* text, uint32_t b, int32_t* data);
// EPX_READMEM_WITH_STAT, EPX_WRITEMEM_WITH_STAT: `count` words and statuses.
std::string FormatCall(const char* name, EPX_HANDLE handle, uint32_t page, int32_t address, int32_t count,
                       uint32_t a, const char* text, uint32_t b, int32_t c, int32_t* data, int32_t d,
                       MemoryStatus* status);
// EPX_GETERRSTR_EX2.
std::string FormatCall(const char* name, EPX_HANDLE handle, uint32_t* a, uint32_t* b, uint32_t* c,
                       const char** text);
// EPX_GETERRSTR_EX3: the two text buffers, each shown within its size.
std::string FormatCall(const char* name, EPX_HANDLE handle, int32_t* o1, uint32_t* o2, uint32_t* o3,
                       uint32_t* o4, uint32_t* o5, uint32_t* o6, uint32_t* o7, char* text1, uint32_t size1,
                       char* text2, uint32_t size2);
// EPX_SETUP_PROPERTIES: `count` names and values.
std::string FormatCall(const char* name, const char* text, const char** names, const char** values,
                       int32_t count);

// ---- results ------------------------------------------------------------------

// " = " and the result (X32 for numbers, S for texts), when the configurator
// asks for results; otherwise nothing.
void AppendResult(std::string& callText, int32_t result);
void AppendResult(std::string& callText, uint32_t result);
void AppendResult(std::string& callText, const char* result);
// " = " and the code in form N (the results of EPX_STAT and EPX_STAT_EX).
void AppendStatusResult(std::string& callText, EPX_CODE result);
inline void AppendResult(std::string& callText, EPX_CODE result) { AppendStatusResult(callText, result); }

// ---- the row ------------------------------------------------------------------

struct TracedFunction {
    void* address = nullptr;
    const char* name = nullptr;
    const Logging::ILoggerContext* context = nullptr;
    int32_t tag = 0;

    bool IsResolved() const { return address != nullptr; }
    // Throws std::runtime_error "Entry point <name> is not exported by the
    // driver library" when the row has no address.
    void RequireResolved() const;

    template <typename Fn, typename... Args>
    decltype(auto) Call(Args&&... args) const;
};

namespace detail {

template <typename Fn>
struct TracedCall;

template <typename R, typename... P>
struct TracedCall<R(P...)> {
    static R Run(const TracedFunction& row, P... args) {
        row.RequireResolved();
        auto* entry = reinterpret_cast<R (*)(P...)>(row.address);
        if (Logging::LoggerFactory::IsCurrentInstanceEnabled()) {
            Logging::ILogger* logger = Logging::LoggerFactory::Instance();
            logger->LogText(row.context, row.tag, 3, 2, FormatCall(row.name, args...).c_str());
        }
        if constexpr (std::is_void<R>::value) {
            entry(args...);
            if (Logging::LoggerFactory::IsCurrentInstanceEnabled()) {
                Logging::ILogger* logger = Logging::LoggerFactory::Instance();
                logger->LogText(row.context, row.tag, 3, 3, FormatCall(row.name, args...).c_str());
            }
        } else {
            R result = entry(args...);
            if (Logging::LoggerFactory::IsCurrentInstanceEnabled()) {
                Logging::ILogger* logger = Logging::LoggerFactory::Instance();
                std::string text = FormatCall(row.name, args...);
                AppendResult(text, result);
                logger->LogText(row.context, row.tag, 3, 3, text.c_str());
            }
            return result;
        }
    }
};

template <typename R, typename... P>
struct TracedCall<R (*)(P...)> : TracedCall<R(P...)> {};

}  // namespace detail

template <typename Fn, typename... Args>
decltype(auto) TracedFunction::Call(Args&&... args) const {
    return detail::TracedCall<Fn>::Run(*this, std::forward<Args>(args)...);
}

}  // namespace EPXRemoteProxy
