// The 69 entry points of the simulated target driver.
//
// Each one first records its echo (its name and the arguments as received, see
// CallEcho.h) for the calling thread, then does its work, on a target under
// that target's lock. A failure returns its negative code (as the result type carries it)
// and becomes the thread's last error, which the GETERRSTR_EX calls report.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>
#include <type_traits>

#include "CallEcho.h"
#include "Simulator.h"

using namespace simdriver;

extern "C" {
// Declares each entry point with the type that the shared list gives it. A definition below whose
// parameters differ from the list then fails to compile instead of quietly changing the interface.
#define SIMDRIVER_DECLARE(id, name, result, params) name##_FN name;
EPX_ENTRY_POINTS(SIMDRIVER_DECLARE)
#undef SIMDRIVER_DECLARE
}

namespace {

constexpr int32_t kMaxSleepMs = 10000;
// Limits the counts for the exec modes "own" and "over", neither of which writes into the caller's
// block.
constexpr uint32_t kMaxOwnEntries = 4096;
// The most entries that "fill" may write into the block supplied by the caller, which must
// therefore have room for the count chosen.
constexpr uint32_t kExecBlockEntries = 64;

template <typename... Args>
void Enter(const char* name, const Args&... args) {
    // Relaxed order is enough, because the counter is a plain tally and no other data is published
    // through it.
    Simulator::Instance().calls.fetch_add(1, std::memory_order_relaxed);
    CallEcho echo(name);
    (echo.Add(args), ...);
    // Has to happen before the work starts: RecordError copies this text into the error, and
    // CreateTarget appends to it.
    ThisThread().lastCall = echo.Text();
}

template <typename Result>
Result Failure(int32_t code) {
    // The result type decides how a failure looks: nothing for void, a null pointer for texts, and
    // the code itself for integers. In an unsigned result a code of -1 would appear as 0xFFFFFFFF.
    if constexpr (std::is_same_v<Result, void>) {
        return;
    } else if constexpr (std::is_same_v<Result, const char*>) {
        return nullptr;
    } else if constexpr (std::is_same_v<Result, EPX_CODE>) {
        // A status result carries this one value whatever went wrong; the actual code is found in
        // the thread's last error.
        return EPX_CODE(kStatBadHandle);
    } else {
        return static_cast<Result>(code);
    }
}

void RecordError(uint32_t id, EPX_HANDLE handle, const SimError& error) {
    ThreadState& thread = ThisThread();
    thread.errorCode = error.code;
    thread.errorText = error.text;
    thread.errorId = id;
    thread.errorSerial = SerialOf(handle);
    // A copy is needed because the GETERRSTR_EX calls pass through Enter themselves and overwrite
    // lastCall before they read the error.
    thread.errorCall = thread.lastCall;
}

// Runs the work on the target of the handle, under that target's lock.
template <typename Result, typename Work>
Result OnTarget(uint32_t id, EPX_HANDLE handle, Work&& work) {
    try {
        // The work may throw SimError at any depth; the stack unwinds out of the simulator's
        // OnTarget before the handler below records the error. The explicit return type lets work
        // that returns plain 0 or a null pointer fit Result. A success leaves an earlier error in
        // place.
        return Simulator::Instance().OnTarget(handle, [&](Target& target) -> Result { return work(target); });
    } catch (const SimError& error) {
        RecordError(id, handle, error);
        return Failure<Result>(error.code);
    }
}

// Runs work that needs no target (the simulator locks what it touches).
template <typename Result, typename Work>
Result Shared(uint32_t id, Work&& work) {
    try {
        return work(Simulator::Instance());
    } catch (const SimError& error) {
        // No handle is known here, so the error is recorded for handle 0. Work that has one must
        // record the error itself, as EPX_QUIT does.
        RecordError(id, 0, error);
        return Failure<Result>(error.code);
    }
}

void Require(const void* pointer) {
    // Throws, so it belongs inside work run by OnTarget, Shared or RunCommand, whose handlers turn
    // it into a result and a recorded error.
    if (pointer == nullptr) throw SimError{kMissingArgument, "missing argument"};
}

// A result that shows which entry point answered, for which target and with
// which first argument: id in bits 16 and up, the target's serial in bits 8
// to 15, the argument's low byte in bits 0 to 7.
uint32_t Signature(uint32_t id, const Target& target, int32_t argument = 0) {
    // Id 18, serial 3 and argument 5 give 0x120305. Serial and argument are masked so that they
    // cannot spill into the next field: an argument of -1 becomes 0xFF, and serial 256 looks like
    // 0. With the ids used here the value stays positive as int32_t, apart from the negative
    // failure codes.
    return id << 16 | (target.Serial() & 0xFFu) << 8 | (static_cast<uint32_t>(argument) & 0xFFu);
}

// A returned text stays valid until this thread's next text result.
const char* Keep(std::string text) {
    // The text lives in the thread's state, so results of different threads do not disturb each
    // other. The "reset" command replaces that state and ends the life of the text as well.
    std::string& kept = ThisThread().textResult;
    kept = std::move(text);
    return kept.c_str();
}

const char* NamedText(const char* name, const Target& target, int32_t argument) {
    // Index 5 on the target with serial 3 gives, for example, "EPX_GET_PIN_NAME:3:5". The index is
    // not checked against a range.
    return Keep(std::string(name) + ":" + std::to_string(target.Serial()) + ":" + std::to_string(argument));
}

void SleepMs(long ms) {
    // A negative time counts as 0 and a long one is cut, so "sleep=60000" takes ten seconds.
    if (ms < 0) ms = 0;
    if (ms > kMaxSleepMs) ms = kMaxSleepMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string CurrentDirectory() {
    // With a null buffer the C library allocates the text itself, hence the release through free.
    // If the directory cannot be read, the result is an empty text.
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? cwd.get() : "";
}

// Initialisation calls that wait for each other ("meet=<n>"): each waits
// until n of them are inside at once, for at most kMaxMeetingMs.
class Meeting {
public:
    // Returns true once the group is complete and false on a timeout. With a count of 2, the first
    // caller raises arrived_ to 1 and waits on round 0; the second reaches 2, starts round 1 and
    // wakes the first. Each caller is measured against its own count, so a count of 1 or less
    // returns at once.
    bool Join(long count) {
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t round = round_;
        if (++arrived_ >= count) {
            // Cleared under the lock before anyone wakes, so that a caller arriving next already
            // counts towards a new group. Waiters therefore cannot test arrived_; the changed
            // round number tells them that their group met.
            arrived_ = 0;
            ++round_;
            met_.notify_all();
            return true;
        }
        if (met_.wait_for(lock, std::chrono::milliseconds(kMaxMeetingMs), [&] { return round_ != round; }))
            return true;
        // The round did not change, so this caller is still counted. It withdraws, or a later
        // group would complete with one member too few.
        --arrived_;
        return false;
    }

private:
    static constexpr long kMaxMeetingMs = 5000;
    // Guards arrived_ and round_; waiting releases it so that others can join.
    std::mutex mutex_;
    std::condition_variable met_;
    long arrived_ = 0;
    uint64_t round_ = 0;
};

bool StartsWith(const char* text, const char* prefix) {
    // The null test comes first because the program text may be absent, which simply means no
    // special action.
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The three initialisation calls: a program text "sleep=<ms>" makes the call
// take that long and "meet=<n>" makes it wait for n of them to be inside at
// once (both before it takes any lock); the echo also shows the directory the
// call ran in.
int32_t CreateTarget(uint32_t id, const char* program, EPX_HANDLE* handle) {
    // The number starts after the six characters of "sleep=". Text that is not a number reads as
    // 0, so the call goes on without a delay.
    if (StartsWith(program, "sleep=")) SleepMs(std::strtol(program + 6, nullptr, 10));
    if (StartsWith(program, "meet=")) {
        // One meeting serves all three initialisation calls, so an EPX_INIT and an EPX_INIT3 can
        // meet each other.
        static Meeting meeting;
        const long count = std::strtol(program + 5, nullptr, 10);
        if (!meeting.Join(count)) {
            // No handler surrounds this code, so the error is recorded directly instead of thrown.
            // The echo kept with it has no directory yet, since that is appended further down.
            RecordError(id, 0, SimError{kBadArgument, "no meeting of " + std::to_string(count) + " calls"});
            return kBadArgument;
        }
    }
    // Appended before the work, so that an error for a missing handle also carries the directory.
    // The echo then ends like EPX_INIT(...) cwd="/tmp".
    ThisThread().lastCall += " cwd=" + QuotedText(CurrentDirectory().c_str());
    return Shared<int32_t>(id, [&](Simulator& sim) {
        // Checked before a target is created; otherwise a null handle would leave behind a target
        // that the caller cannot name.
        Require(handle);
        *handle = sim.CreateTarget();
        return 0;
    });
}

void FillStatus(MemoryStatus* status, int32_t address, int32_t count) {
    if (status == nullptr) return;
    // Address 100 with count 3 gives {1,100}, {1,101} and {1,102}. Callers run this after the
    // memory access, so an access that throws leaves the status untouched.
    for (int32_t i = 0; i < count; ++i) status[i] = MemoryStatus{1, address + i};
}

// The list a driver hands back in place of the caller's (EPX_CONFIG with the
// text "replace"), and two faulty ones ("bad": an unsupported type 7;
// "noparams": a count without records).
ConfigParamList* DriverConfigList(const std::string& which) {
    static const char* const names[] = {"alpha", "beta"};
    static char path[] = "C:\\suite\\hly_base\\common\\targetdb\\sim.xml";
    static char bytes[] = {1, 2, 3, 4};
    // The lists and their records are static because the caller keeps pointers to them after the
    // call. They belong to the driver and are shared by all threads and targets, so a caller must
    // not release them.
    static EPX_CONFIG_PARAM params[5] = {};
    static EPX_CONFIG_PARAM bad[1] = {};
    static ConfigParamList replaced{5, params};
    static ConfigParamList faulty{1, bad};
    static ConfigParamList noParams{2, nullptr};
    static std::once_flag once;
    // Calls on different targets hold different locks, so a target's lock would not protect these
    // shared tables. The once flag fills them a single time and makes other callers wait until
    // they are complete.
    std::call_once(once, [] {
        params[0].type = 0, params[0].name = "names", params[0].id = 10, params[0].count = 2;
        params[0].value.texts = names, params[0].extra.number = 7;
        params[1].type = 1, params[1].name = "label", params[1].id = 11, params[1].count = 1;
        params[1].value.text = "one";
        params[2].type = 2, params[2].name = "numbers", params[2].id = 12, params[2].count = 1, params[2].size = 2;
        params[2].value.numbers[0] = 3, params[2].value.numbers[1] = 4;
        // The size includes the terminating zero byte.
        params[3].type = 3, params[3].name = "path", params[3].id = 13, params[3].size = sizeof path;
        params[3].value.buffer = path;
        // These four bytes have no terminating zero, so a reader must stop at size.
        params[4].type = 5, params[4].name = "file", params[4].id = 14, params[4].size = sizeof bytes;
        params[4].value.buffer = bytes, params[4].extra.text = "extra";
        bad[0].type = 7, bad[0].name = "bad", bad[0].id = 15;
    });
    if (which == "replace") return &replaced;
    if (which == "bad") return &faulty;
    return &noParams;
}

void SetLogging(const char* hook, bool on) {
    // Searches the libraries already loaded in the process, so the driver needs no link to the
    // logging library. A null result means that no loaded library exports the hook.
    auto* set = reinterpret_cast<void (*)(int)>(::dlsym(RTLD_DEFAULT, hook));
    if (set == nullptr) throw SimError{kBadArgument, std::string("logging library not loaded")};
    set(on ? 1 : 0);
}

// The serial of the database given by EPX_SET_DB_ACCESS while it is live, 0
// when none was given, -1 when it has been deleted since.
int32_t DatabaseSerial(uint64_t database) {
    // Answered before the lookup, so the question works without a database library when no
    // database was given.
    if (database == 0) return 0;
    auto* serialOf = reinterpret_cast<uint32_t (*)(const void*)>(::dlsym(RTLD_DEFAULT, "ConfstoreDatabaseSerial"));
    if (serialOf == nullptr) throw SimError{kBadArgument, "database library not loaded"};
    const uint32_t serial = serialOf(reinterpret_cast<const void*>(database));
    // The library's answer of 0 becomes -1, because 0 already means that no database was given.
    return serial != 0 ? static_cast<int32_t>(serial) : -1;
}

uint32_t BoundedCount(std::istringstream& in, uint32_t limit) {
    long count = -1;
    in >> count;
    // A missing or unreadable number sets the stream's failure state, and the sign is tested
    // before the cast to unsigned. For "exec fill" a count of 64 passes and 65 is refused.
    if (!in || count < 0 || static_cast<unsigned long>(count) > limit) {
        throw SimError{kBadArgument, "bad entry count"};
    }
    return static_cast<uint32_t>(count);
}

// The control commands of EPX_PROCESS_MCL_COMMAND and _EX.
int32_t RunCommand(uint32_t id, const char* command) {
    // Commands act on the calling thread's state or on process-wide values, and take no target
    // lock here. Errors are thrown within this block and come back as their code, recorded for
    // handle 0.
    try {
        Require(command);
        std::istringstream in(command);
        std::string word, argument;
        in >> word;
        ThreadState& thread = ThisThread();
        if (word == "sleep") {
            long ms = 0;
            in >> ms;
            SleepMs(ms);
            return 0;
        }
        // The count, like the result, wraps at 32 bits.
        if (word == "calls") return static_cast<int32_t>(static_cast<uint32_t>(Simulator::Instance().calls.load()));
        // The result is a value here, so -1 for a deleted database is an answer and records no
        // error.
        if (word == "db") return DatabaseSerial(Simulator::Instance().database.load());
        if (word == "reset") {
            // Drops the last error, the modes and the kept texts together, including the echo of
            // this very command. Pointers that this thread received earlier from the text calls
            // must not be used afterwards.
            thread = ThreadState{};
            return 0;
        }
        in >> argument;
        if (word == "log" || word == "trace") {
            // Checked first, because the comparison below would take any other word, even a
            // missing one, as "off".
            if (argument != "on" && argument != "off") throw SimError{kBadArgument, "expected on or off"};
            SetLogging(word == "log" ? "yv_logger_set_enabled" : "yv_logger_set_params_traced", argument == "on");
            return 0;
        }
        if (word == "outs") {
            if (argument != "keep" && argument != "write") throw SimError{kBadArgument, "expected keep or write"};
            // While set, the GETERRSTR_EX calls leave the caller's output variables as they were
            // and just return their result.
            thread.keepOuts = argument == "keep";
            return 0;
        }
        if (word == "exec") {
            if (argument == "fill") {
                // Read before the mode is set: a bad count throws here and leaves both the earlier
                // count and the earlier mode in force.
                thread.execCount = BoundedCount(in, kExecBlockEntries);
                thread.execMode = ExecMode::Fill;
            } else if (argument == "own") {
                thread.execCount = BoundedCount(in, kMaxOwnEntries);
                thread.execMode = ExecMode::Own;
            } else if (argument == "over") {
                // This mode reports a count without writing entries, so the count may go beyond
                // the 64 that "fill" allows.
                thread.execCount = BoundedCount(in, kMaxOwnEntries);
                thread.execMode = ExecMode::Over;
            } else if (argument == "null") {
                // The old count stays stored but has no effect, since this mode reports 0.
                thread.execMode = ExecMode::Null;
            } else {
                throw SimError{kBadArgument, "unknown exec mode \"" + argument + "\""};
            }
            return 0;
        }
        throw SimError{kBadArgument, "unknown command \"" + std::string(command) + "\""};
    } catch (const SimError& error) {
        RecordError(id, 0, error);
        return error.code;
    }
}

uint64_t ExecEntry(const Target& target, uint32_t index) {
    // The serial is widened to 64 bits before the shift so that no high bits are lost. Serial 3
    // and index 1 give 0xE000000000030001; the indexes used here stay below 65536 and so do not
    // reach the serial.
    return 0xE000000000000000ull | uint64_t{target.Serial()} << 16 | index;
}

}  // namespace

extern "C" {

int32_t EPX_ADD_MEMMAP(EPX_HANDLE h, uint32_t page, int32_t start, int32_t length, int32_t attributes) {
    Enter("EPX_ADD_MEMMAP", h, page, start, length, attributes);
    return OnTarget<int32_t>(2, h, [&](Target& t) { return t.AddRegion({page, start, length, attributes}); });
}

int32_t EPX_CLEARBP(EPX_HANDLE h, uint32_t page, int32_t address, int32_t kind) {
    Enter("EPX_CLEARBP", h, page, address, kind);
    return OnTarget<int32_t>(3, h, [&](Target& t) {
        // Page and address alone name the breakpoint; the kind appears in the echo and nowhere
        // else.
        t.ClearBreakpoint({page, address});
        return 0;
    });
}

int32_t EPX_CLEAR_MEMMAP(EPX_HANDLE h, uint32_t page, int32_t start) {
    Enter("EPX_CLEAR_MEMMAP", h, page, start);
    return OnTarget<int32_t>(4, h, [&](Target& t) { return t.ClearRegions(page, start); });
}

int32_t EPX_CONFIG(EPX_HANDLE h, ConfigParamList** list, const char* text, EPX_CODE code) {
    Enter("EPX_CONFIG", h, Shown{ShowConfigList(list)}, text, code);
    return OnTarget<int32_t>(5, h, [&](Target&) {
        Require(list);
        // Taken before the list may be swapped, so the result tells how many records the caller
        // passed in. A missing list counts as 0.
        const int32_t received = *list != nullptr ? (*list)->count : 0;
        const std::string action = text != nullptr ? text : "";
        // Just the caller's pointer is exchanged; the caller's own records are neither changed nor
        // released, so it must keep its own pointer to them. Any other text leaves the list as it
        // is.
        if (action == "replace" || action == "bad" || action == "noparams") {
            *list = DriverConfigList(action);
        } else if (action == "null") {
            *list = nullptr;
        }
        return received;
    });
}

int32_t EPX_DSPEVENT(EPX_HANDLE h, EPX_CODE event) {
    Enter("EPX_DSPEVENT", h, event);
    return OnTarget<int32_t>(6, h, [&](Target& t) { return static_cast<int32_t>(Signature(6, t, event)); });
}

int32_t EPX_DSPEVENT2(EPX_HANDLE h, EPX_CODE event, DspEvent2Info* info) {
    // The info record is shown in the echo and takes no part in the result.
    Enter("EPX_DSPEVENT2", h, event, Shown{ShowDspEvent2Info(info)});
    return OnTarget<int32_t>(7, h, [&](Target& t) { return static_cast<int32_t>(Signature(7, t, event)); });
}

int32_t EPX_ENABLE_GLOBAL_BKPTS(EPX_HANDLE h, int32_t on) {
    Enter("EPX_ENABLE_GLOBAL_BKPTS", h, on);
    return OnTarget<int32_t>(8, h, [&](Target& t) {
        t.EnableBreakpoints(on != 0);
        return 0;
    });
}

int32_t EPX_GETCAPABILITIES(EPX_HANDLE h) {
    Enter("EPX_GETCAPABILITIES", h);
    return OnTarget<int32_t>(9, h, [&](Target& t) { return static_cast<int32_t>(Signature(9, t)); });
}

// The echo of this thread's previous call; works for any handle.
const char* EPX_GETERRSTR(EPX_HANDLE) {
    // Enter is avoided on purpose here: it would replace lastCall with this call's own echo. The
    // call is therefore counted by hand.
    Simulator::Instance().calls.fetch_add(1, std::memory_order_relaxed);
    return ThisThread().lastCall.c_str();
}

const char* EPX_GETERRSTR_EX(EPX_HANDLE h, uint32_t* code, uint32_t* id, uint32_t* serial) {
    // The handle is echoed but not looked up, so the error can be read even when a bad handle
    // caused it. The returned text lies in the thread's state and lasts until the next error or
    // "reset" changes it.
    Enter("EPX_GETERRSTR_EX", h, Out{code}, Out{id}, Out{serial});
    const ThreadState& thread = ThisThread();
    if (thread.keepOuts) return thread.errorText.c_str();
    if (code != nullptr) *code = static_cast<uint32_t>(thread.errorCode);
    if (id != nullptr) *id = thread.errorId;
    if (serial != nullptr) *serial = thread.errorSerial;
    return thread.errorText.c_str();
}

const char* EPX_GETERRSTR_EX2(EPX_HANDLE h, uint32_t* code, uint32_t* id, uint32_t* serial, const char** call) {
    Enter("EPX_GETERRSTR_EX2", h, Out{code}, Out{id}, Out{serial}, Out{call});
    const ThreadState& thread = ThisThread();
    if (thread.keepOuts) return thread.errorText.c_str();
    if (code != nullptr) *code = static_cast<uint32_t>(thread.errorCode);
    if (id != nullptr) *id = thread.errorId;
    if (serial != nullptr) *serial = thread.errorSerial;
    // Points into the thread's state like the returned text, so it has the same limited life.
    if (call != nullptr) *call = thread.errorCall.c_str();
    return thread.errorText.c_str();
}

int32_t EPX_GETERRSTR_EX3(EPX_HANDLE h, int32_t* code, uint32_t* id, uint32_t* serial, uint32_t* textSize,
                          uint32_t* callSize, uint32_t* textLength, uint32_t* callLength, char* text,
                          uint32_t textBufferSize, char* call, uint32_t callBufferSize) {
    Enter("EPX_GETERRSTR_EX3", h, Out{code}, Out{id}, Out{serial}, Out{textSize}, Out{callSize}, Out{textLength},
          Out{callLength}, Out{text}, textBufferSize, Out{call}, callBufferSize);
    const ThreadState& thread = ThisThread();
    // The code is still returned, even though none of the outputs is written.
    if (thread.keepOuts) return thread.errorCode;
    if (code != nullptr) *code = thread.errorCode;
    if (id != nullptr) *id = thread.errorId;
    if (serial != nullptr) *serial = thread.errorSerial;
    if (textSize != nullptr) *textSize = textBufferSize;
    if (callSize != nullptr) *callSize = callBufferSize;
    // Lengths are those of the full texts without the terminating zero, even when the copy is cut.
    // For "missing argument" and a buffer of 8 bytes, the size is 8, the length is 16 and the
    // buffer receives "missing".
    if (textLength != nullptr) *textLength = static_cast<uint32_t>(thread.errorText.size());
    if (callLength != nullptr) *callLength = static_cast<uint32_t>(thread.errorCall.size());
    // snprintf cuts the text to fit and ends it with a zero byte, which needs at least one byte of
    // room; hence the test for size 0.
    if (text != nullptr && textBufferSize > 0) std::snprintf(text, textBufferSize, "%s", thread.errorText.c_str());
    if (call != nullptr && callBufferSize > 0) std::snprintf(call, callBufferSize, "%s", thread.errorCall.c_str());
    return thread.errorCode;
}

int32_t EPX_GETPROCTYPE(EPX_HANDLE h) {
    Enter("EPX_GETPROCTYPE", h);
    return OnTarget<int32_t>(14, h, [&](Target& t) { return static_cast<int32_t>(Signature(14, t)); });
}

int32_t EPX_GETREV(EPX_HANDLE h) {
    Enter("EPX_GETREV", h);
    return OnTarget<int32_t>(15, h, [&](Target& t) { return static_cast<int32_t>(Signature(15, t)); });
}

// Named constants of the target; an unknown name leaves *value untouched.
int32_t EPX_GET_CONTEXT_CONST(EPX_HANDLE h, const char* name, uint32_t* value) {
    Enter("EPX_GET_CONTEXT_CONST", h, name, Out{value});
    return OnTarget<int32_t>(16, h, [&](Target& t) {
        Require(name);
        Require(value);
        // Built on each call because SERIAL differs from target to target. Names must match
        // exactly, including case.
        const std::pair<const char*, uint32_t> constants[] = {
            {"PAGES", kPageCount},   {"WORDS_PER_PAGE", static_cast<uint32_t>(kWordsPerPage)},
            {"REGISTERS", kRegisterCount}, {"PC", kPcRegister}, {"SERIAL", t.Serial()},
        };
        for (const auto& constant : constants) {
            if (std::strcmp(constant.first, name) == 0) {
                *value = constant.second;
                return 0;
            }
        }
        throw SimError{kBadArgument, "unknown constant \"" + std::string(name) + "\""};
    });
}

int32_t EPX_GET_EXEC_PACKET_INFO(EPX_HANDLE h, ExecPacketInfo* info) {
    Enter("EPX_GET_EXEC_PACKET_INFO", h, Shown{ShowExecPacketInfo(info)});
    return OnTarget<int32_t>(17, h, [&](Target& t) {
        Require(info);
        // The pointer handed out below must outlive the call, so the block belongs to the thread.
        // It stays valid until the same thread's next call in "own" mode, on whichever target,
        // since the resize may move it.
        thread_local std::vector<uint64_t> own;
        const ThreadState& thread = ThisThread();
        switch (thread.execMode) {
        case ExecMode::Fill:
            Require(info->entries);
            // The caller's block must have room for execCount entries; its size is not passed in
            // and cannot be checked here.
            for (uint32_t i = 0; i < thread.execCount; ++i) info->entries[i] = ExecEntry(t, i);
            break;
        case ExecMode::Own:
            own.resize(thread.execCount);
            // Indexes start at 0x100, above the 0 to 63 of "fill", so an entry shows which block
            // it came from.
            for (uint32_t i = 0; i < thread.execCount; ++i) own[i] = ExecEntry(t, 0x100 + i);
            info->entries = own.data();
            break;
        case ExecMode::Null:
            info->entries = nullptr;
            break;
        // The caller's entries pointer stays as it was; just the count is set below.
        case ExecMode::Over:
            break;
        }
        info->count = thread.execMode == ExecMode::Null ? 0 : thread.execCount;
        return 0;
    });
}

uint32_t EPX_GET_EXT_CAPABILITIES(EPX_HANDLE h, int32_t which) {
    Enter("EPX_GET_EXT_CAPABILITIES", h, which);
    return OnTarget<uint32_t>(18, h, [&](Target& t) { return Signature(18, t, which); });
}

const char* EPX_GET_HBP_TYPE_NAME(EPX_HANDLE h, int32_t index) {
    Enter("EPX_GET_HBP_TYPE_NAME", h, index);
    return OnTarget<const char*>(19, h, [&](Target& t) { return NamedText("EPX_GET_HBP_TYPE_NAME", t, index); });
}

uint32_t EPX_GET_NUM_PHASE(EPX_HANDLE h) {
    Enter("EPX_GET_NUM_PHASE", h);
    return OnTarget<uint32_t>(20, h, [&](Target& t) { return Signature(20, t); });
}

uint32_t EPX_GET_NUM_PIN(EPX_HANDLE h) {
    Enter("EPX_GET_NUM_PIN", h);
    return OnTarget<uint32_t>(21, h, [&](Target& t) { return Signature(21, t); });
}

uint32_t EPX_GET_NUM_SYMBOL_INFO(EPX_HANDLE h) {
    Enter("EPX_GET_NUM_SYMBOL_INFO", h);
    // A target holds at most one record, so the number is 1 or 0.
    return OnTarget<uint32_t>(22, h, [&](Target& t) { return t.GetSymbolInfo() != nullptr ? 1u : 0u; });
}

const char* EPX_GET_PHASE_NAME(EPX_HANDLE h, int32_t index) {
    Enter("EPX_GET_PHASE_NAME", h, index);
    return OnTarget<const char*>(23, h, [&](Target& t) { return NamedText("EPX_GET_PHASE_NAME", t, index); });
}

uint32_t EPX_GET_PIN_FILE(EPX_HANDLE h, int32_t index) {
    Enter("EPX_GET_PIN_FILE", h, index);
    return OnTarget<uint32_t>(24, h, [&](Target& t) { return Signature(24, t, index); });
}

const char* EPX_GET_PIN_NAME(EPX_HANDLE h, int32_t index) {
    Enter("EPX_GET_PIN_NAME", h, index);
    return OnTarget<const char*>(25, h, [&](Target& t) { return NamedText("EPX_GET_PIN_NAME", t, index); });
}

uint32_t EPX_GET_PIPELINE_INFO(EPX_HANDLE h, PipelineInfo* info) {
    Enter("EPX_GET_PIPELINE_INFO", h, Out{info});
    return OnTarget<uint32_t>(26, h, [&](Target& t) {
        Require(info);
        // Byte i holds i plus the serial, cut to eight bits: serial 3 gives 3, 4, 5 and so on, so
        // a caller can check every byte and its position.
        for (size_t i = 0; i < sizeof info->bytes; ++i) info->bytes[i] = static_cast<unsigned char>(i + t.Serial());
        return Signature(26, t);
    });
}

// The value of the index-th property set by EPX_SETUP_PROPERTIES, null past the last.
const char* EPX_GET_PORT_FILE(EPX_HANDLE h, int32_t index) {
    Enter("EPX_GET_PORT_FILE", h, index);
    return OnTarget<const char*>(27, h, [&](Target&) -> const char* {
        // Properties belong to the simulator, so each target sees the same ones, though the handle
        // must still be valid. An empty value comes back as an empty text, distinct from the null
        // past the end.
        const std::optional<std::string> value = Simulator::Instance().PropertyValue(index);
        return value ? Keep(*value) : nullptr;
    });
}

uint32_t EPX_GET_PROC_ID(EPX_HANDLE h) {
    Enter("EPX_GET_PROC_ID", h);
    return OnTarget<uint32_t>(28, h, [&](Target& t) { return Signature(28, t); });
}

uint32_t EPX_GET_PROC_MINOR_ID(EPX_HANDLE h) {
    Enter("EPX_GET_PROC_MINOR_ID", h);
    return OnTarget<uint32_t>(29, h, [&](Target& t) { return Signature(29, t); });
}

const char* EPX_GET_PROFILE_TYPE_NAME(EPX_HANDLE h, int32_t index) {
    Enter("EPX_GET_PROFILE_TYPE_NAME", h, index);
    return OnTarget<const char*>(30, h, [&](Target& t) { return NamedText("EPX_GET_PROFILE_TYPE_NAME", t, index); });
}

int32_t EPX_GET_PROF_COLLECTOR_HANDLE(EPX_HANDLE h, uint64_t* collector) {
    Enter("EPX_GET_PROF_COLLECTOR_HANDLE", h, Out{collector});
    return OnTarget<int32_t>(31, h, [&](Target& t) {
        Require(collector);
        *collector = 0xC011EC7000000000ull | t.Serial();
        return 0;
    });
}

uint32_t EPX_GET_SIM_MODE(EPX_HANDLE h) {
    Enter("EPX_GET_SIM_MODE", h);
    return OnTarget<uint32_t>(32, h, [&](Target& t) { return t.SimMode(); });
}

// The record last given to EPX_SET_SYMBOL_INFO, in hexadecimal; null when none.
const char* EPX_GET_SYMBOL_INFO(EPX_HANDLE h, uint32_t index) {
    Enter("EPX_GET_SYMBOL_INFO", h, index);
    return OnTarget<const char*>(33, h, [&](Target& t) -> const char* {
        const SymbolInfo* info = t.GetSymbolInfo();
        if (info == nullptr) return nullptr;
        // The record is rendered while the target is held, and the caller gets a text of its own
        // thread instead of a pointer into the target. The index is shown but selects nothing.
        return Keep("symbol " + std::to_string(index) + ": " + ShowSymbolInfo(info));
    });
}

uint32_t EPX_GET_TARGET_PROPERTIES(EPX_HANDLE h, int32_t which) {
    Enter("EPX_GET_TARGET_PROPERTIES", h, which);
    return OnTarget<uint32_t>(34, h, [&](Target& t) { return Signature(34, t, which); });
}

int32_t EPX_GLOBALSTART(EPX_HANDLE h) {
    Enter("EPX_GLOBALSTART", h);
    return OnTarget<int32_t>(35, h, [&](Target& t) {
        t.Run();
        return 0;
    });
}

int32_t EPX_HALT(EPX_HANDLE h, int32_t mode) {
    Enter("EPX_HALT", h, mode);
    return OnTarget<int32_t>(36, h, [&](Target& t) {
        // The mode is recorded in the echo but does not change how the target halts.
        t.Halt();
        return 0;
    });
}

int32_t EPX_INIT(int32_t a1, const char* program, uint32_t a2, const char* options, uint32_t a3, int32_t a4,
                 int32_t a5, EPX_HANDLE* handle) {
    Enter("EPX_INIT", a1, program, a2, options, a3, a4, a5, Out{handle});
    // Of all these arguments, the program text and the handle pointer steer the work; the rest are
    // echoed. The id tells the three initialisation calls apart in a recorded error.
    return CreateTarget(37, program, handle);
}

int32_t EPX_INIT3(int32_t a1, const char* program, uint32_t a2, const char* options, uint32_t a3, int32_t a4,
                  int32_t a5, EPX_HANDLE* handle, uint64_t q) {
    Enter("EPX_INIT3", a1, program, a2, options, a3, a4, a5, Out{handle}, q);
    return CreateTarget(38, program, handle);
}

int32_t EPX_INIT_EX(int32_t a1, const char* program, uint32_t a2, const char* options, uint32_t a3, int32_t a4,
                    int32_t a5, InitExOptions* extra, EPX_HANDLE* handle) {
    Enter("EPX_INIT_EX", a1, program, a2, options, a3, a4, a5, Shown{ShowInitExOptions(extra)}, Out{handle});
    return CreateTarget(39, program, handle);
}

int32_t EPX_NUM_HBP_TYPES(EPX_HANDLE h) {
    Enter("EPX_NUM_HBP_TYPES", h);
    return OnTarget<int32_t>(40, h, [&](Target& t) { return static_cast<int32_t>(Signature(40, t)); });
}

int32_t EPX_NUM_PROFILE_TYPES(EPX_HANDLE h) {
    Enter("EPX_NUM_PROFILE_TYPES", h);
    return OnTarget<int32_t>(41, h, [&](Target& t) { return static_cast<int32_t>(Signature(41, t)); });
}

uint32_t EPX_PIN_CONNECT(EPX_HANDLE h, int32_t pin, const char* file) {
    Enter("EPX_PIN_CONNECT", h, pin, file);
    return OnTarget<uint32_t>(42, h, [&](Target& t) { return Signature(42, t, pin); });
}

uint32_t EPX_PORT_CONNECT(EPX_HANDLE h, uint32_t port, int32_t a2, int32_t a3, const char* file, int32_t a4) {
    Enter("EPX_PORT_CONNECT", h, port, a2, a3, file, a4);
    return OnTarget<uint32_t>(43, h, [&](Target& t) { return Signature(43, t, static_cast<int32_t>(port)); });
}

int32_t EPX_PROCESS_MCL_COMMAND(const char* command) {
    Enter("EPX_PROCESS_MCL_COMMAND", command);
    return RunCommand(44, command);
}

int32_t EPX_PROCESS_MCL_COMMAND_EX(EPX_HANDLE h, const char* command) {
    Enter("EPX_PROCESS_MCL_COMMAND_EX", h, command);
    // Empty work checks the handle and records an error for it. The command itself runs after this
    // returns, so a "sleep" does not keep the target locked against other threads.
    const int32_t known = OnTarget<int32_t>(45, h, [](Target&) { return 0; });
    return known != 0 ? known : RunCommand(45, command);
}

int32_t EPX_QUIT(EPX_HANDLE h) {
    Enter("EPX_QUIT", h);
    return Shared<int32_t>(46, [&](Simulator& sim) {
        // Caught here because Shared would record the error for handle 0 and lose which target was
        // meant. Returning the code normally keeps the outer handler from recording it again.
        try {
            sim.Remove(h);
        } catch (const SimError& error) {
            RecordError(46, h, error);
            return error.code;
        }
        return 0;
    });
}

int32_t EPX_READMEM(EPX_HANDLE h, uint32_t page, int32_t address, int32_t count, int32_t* words) {
    Enter("EPX_READMEM", h, page, address, count, Out{words});
    return OnTarget<int32_t>(47, h, [&](Target& t) {
        t.ReadMemory(page, address, count, words);
        return 0;
    });
}

int32_t EPX_READMEM_EX(EPX_HANDLE h, uint32_t page, int32_t address, int32_t count, uint32_t a5, const char* text,
                       uint32_t a7, int32_t* words) {
    Enter("EPX_READMEM_EX", h, page, address, count, a5, text, a7, Out{words});
    return OnTarget<int32_t>(48, h, [&](Target& t) {
        // The extra arguments a5, text and a7 are echoed but do not affect the read, so the result
        // matches that of EPX_READMEM.
        t.ReadMemory(page, address, count, words);
        return 0;
    });
}

int32_t EPX_READMEM_WITH_STAT(EPX_HANDLE h, uint32_t page, int32_t address, int32_t count, uint32_t a5,
                              const char* text, uint32_t a7, int32_t a8, int32_t* words, int32_t a10,
                              MemoryStatus* status) {
    Enter("EPX_READMEM_WITH_STAT", h, page, address, count, a5, text, a7, a8, Out{words}, a10, Out{status});
    return OnTarget<int32_t>(49, h, [&](Target& t) {
        t.ReadMemory(page, address, count, words);
        FillStatus(status, address, count);
        return 0;
    });
}

int32_t EPX_READREG(EPX_HANDLE h, uint32_t index, int32_t* value) {
    Enter("EPX_READREG", h, index, Out{value});
    return OnTarget<int32_t>(50, h, [&](Target& t) {
        // Checked before the register is read, so a missing pointer is reported ahead of any
        // problem with the index.
        Require(value);
        *value = t.ReadRegister(index);
        return 0;
    });
}

int32_t EPX_REALTIME_SWITCH(EPX_HANDLE h, int32_t on) {
    Enter("EPX_REALTIME_SWITCH", h, on);
    return OnTarget<int32_t>(51, h, [&](Target& t) { return t.SwapRealtime(on); });
}

int32_t EPX_RESET(EPX_HANDLE h) {
    Enter("EPX_RESET", h);
    return OnTarget<int32_t>(52, h, [&](Target& t) {
        t.Reset();
        return 0;
    });
}

int32_t EPX_RESET_MEMMAP(EPX_HANDLE h) {
    Enter("EPX_RESET_MEMMAP", h);
    return OnTarget<int32_t>(53, h, [&](Target& t) {
        t.ResetRegions();
        return 0;
    });
}

int32_t EPX_RUN(EPX_HANDLE h, int32_t mode) {
    Enter("EPX_RUN", h, mode);
    return OnTarget<int32_t>(54, h, [&](Target& t) {
        t.Run();
        return 0;
    });
}

int32_t EPX_RUN_EX(EPX_HANDLE h, int32_t mode, RunExOptions* options) {
    Enter("EPX_RUN_EX", h, mode, Shown{ShowRunExOptions(options)});
    return OnTarget<int32_t>(55, h, [&](Target& t) {
        // The options are rendered in the echo and otherwise unused; the target runs as it does
        // for EPX_RUN.
        t.Run();
        return 0;
    });
}

int32_t EPX_SETBP(EPX_HANDLE h, uint32_t page, int32_t address, int32_t kind) {
    Enter("EPX_SETBP", h, page, address, kind);
    return OnTarget<int32_t>(56, h, [&](Target& t) {
        t.SetBreakpoint({page, address});
        return 0;
    });
}

// Keeps copies of the pairs (a name set again takes the new value); the result
// is the number of properties now known.
int32_t EPX_SETUP_PROPERTIES(const char* target, const char** names, const char** values, int32_t count) {
    // The echo reads up to 16 elements of both arrays before the simulator sees them, so each
    // array that is not null must really hold count texts, or null pointers in their place.
    Enter("EPX_SETUP_PROPERTIES", target, TextList{names, count}, TextList{values, count}, count);
    return Shared<int32_t>(57, [&](Simulator& sim) { return sim.SetProperties(names, values, count); });
}

void EPX_SET_DB_ACCESS(uint64_t database) {
    Enter("EPX_SET_DB_ACCESS", database);
    // Stores the value without looking at the database. The "db" command asks about it later,
    // which is how it can notice a deletion in between.
    Shared<void>(58, [&](Simulator& sim) { sim.database.store(database); });
}

int32_t EPX_SET_PROFILE_TYPE(EPX_HANDLE h, int32_t type) {
    Enter("EPX_SET_PROFILE_TYPE", h, type);
    return OnTarget<int32_t>(59, h, [&](Target& t) { return t.SwapProfileType(type); });
}

uint32_t EPX_SET_SIM_MODE(EPX_HANDLE h, int32_t mode) {
    Enter("EPX_SET_SIM_MODE", h, mode);
    return OnTarget<uint32_t>(60, h, [&](Target& t) { return t.SwapSimMode(static_cast<uint32_t>(mode)); });
}

void EPX_SET_SYMBOL_INFO(EPX_HANDLE h, SymbolInfo* info) {
    Enter("EPX_SET_SYMBOL_INFO", h, Shown{ShowSymbolInfo(info)});
    // With no result to return, a failure shows up just in the thread's last error.
    OnTarget<void>(61, h, [&](Target& t) { t.SetSymbolInfo(info); });
}

EPX_CODE EPX_STAT(EPX_HANDLE h) {
    Enter("EPX_STAT", h);
    return OnTarget<EPX_CODE>(62, h, [&](Target& t) { return EPX_CODE(t.Status()); });
}

EPX_CODE EPX_STAT_EX(EPX_HANDLE h, uint32_t* detail) {
    // The word is treated as input: its value is shown in the echo and the call does not write to
    // it.
    Enter("EPX_STAT_EX", h, InWord{detail, false});
    return OnTarget<EPX_CODE>(63, h, [&](Target& t) { return EPX_CODE(t.Status()); });
}

int32_t EPX_STEP(EPX_HANDLE h, int32_t count) {
    Enter("EPX_STEP", h, count);
    return OnTarget<int32_t>(64, h, [&](Target& t) {
        t.Step(count);
        return 0;
    });
}

int32_t EPX_VALIDATE(EPX_HANDLE h, int32_t what) {
    Enter("EPX_VALIDATE", h, what);
    return OnTarget<int32_t>(65, h, [&](Target& t) { return static_cast<int32_t>(Signature(65, t, what)); });
}

int32_t EPX_WAS_HBP_HIT(EPX_HANDLE h, uint32_t page, int32_t address, int32_t kind) {
    Enter("EPX_WAS_HBP_HIT", h, page, address, kind);
    return OnTarget<int32_t>(66, h, [&](Target& t) { return t.WasHit({page, address}) ? 1 : 0; });
}

int32_t EPX_WRITEMEM(EPX_HANDLE h, uint32_t page, int32_t address, int32_t count, int32_t* words) {
    // The words are echoed before the target checks the request, so an array that is not null must
    // be readable for count words, of which at most 16 are shown.
    Enter("EPX_WRITEMEM", h, page, address, count, Words{words, count});
    return OnTarget<int32_t>(67, h, [&](Target& t) {
        t.WriteMemory(page, address, count, words);
        return 0;
    });
}

int32_t EPX_WRITEMEM_EX(EPX_HANDLE h, uint32_t page, int32_t address, int32_t count, uint32_t a5, const char* text,
                        uint32_t a7, int32_t* words) {
    Enter("EPX_WRITEMEM_EX", h, page, address, count, a5, text, a7, Words{words, count});
    return OnTarget<int32_t>(68, h, [&](Target& t) {
        t.WriteMemory(page, address, count, words);
        return 0;
    });
}

int32_t EPX_WRITEMEM_WITH_STAT(EPX_HANDLE h, uint32_t page, int32_t address, int32_t count, uint32_t a5,
                               const char* text, uint32_t a7, int32_t a8, int32_t* words, int32_t a10,
                               MemoryStatus* status) {
    Enter("EPX_WRITEMEM_WITH_STAT", h, page, address, count, a5, text, a7, a8, Words{words, count}, a10,
          Out{status});
    return OnTarget<int32_t>(69, h, [&](Target& t) {
        t.WriteMemory(page, address, count, words);
        // Reached after the write has succeeded; a write that throws skips it and leaves the
        // caller's status records unchanged.
        FillStatus(status, address, count);
        return 0;
    });
}

int32_t EPX_WRITEREG(EPX_HANDLE h, uint32_t index, int32_t* value) {
    Enter("EPX_WRITEREG", h, index, InWord{value, true});
    return OnTarget<int32_t>(70, h, [&](Target& t) {
        // The new value arrives through a pointer. The echo copes with null by itself, but the
        // write below dereferences it and depends on this check.
        Require(value);
        t.WriteRegister(index, *value);
        return 0;
    });
}

// Exported so that a caller listing the driver's entry points finds it too.
int VerifyMissing = 0;

}  // extern "C"
