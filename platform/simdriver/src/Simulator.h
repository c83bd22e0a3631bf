// The simulated targets and the driver's shared state.
//
// One Simulator per loaded copy of the driver, shared by every thread that
// calls it. Each target has a lock of its own, so calls on distinct targets
// never wait for each other: the table of targets is read under a shared
// lock and changed (a target made or removed) under an exclusive one; the
// properties have their own lock. What belongs to one caller (the echo of its
// last call, its last error, its modes) is kept per thread, because each proxy
// session calls its driver from a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "EpxDriver.h"

namespace simdriver {

// Every failure of an entry point: a negative code and its text.
struct SimError {
    int32_t code;
    std::string text;
};

constexpr int32_t kBadHandle = -1;
constexpr int32_t kOutOfRange = -2;
constexpr int32_t kMissingArgument = -3;
constexpr int32_t kTargetRunning = -4;
constexpr int32_t kBadArgument = -5;

constexpr uint64_t kHandleBase = 0x5EED000000000000ull;
constexpr uint32_t kPageCount = 16;
constexpr int32_t kWordsPerPage = 65536;
constexpr uint32_t kRegisterCount = 64;
constexpr uint32_t kPcRegister = 15;

// Codes of EPX_STAT and EPX_STAT_EX.
constexpr uint32_t kStatHalted = 0;
constexpr uint32_t kStatRunning = 1;
constexpr uint32_t kStatBreakpoint = 2;
constexpr uint32_t kStatBadHandle = 0xFFFFFFFFu;

struct Breakpoint {
    uint32_t page;
    int32_t address;
    bool operator<(const Breakpoint& o) const {
        return address != o.address ? address < o.address : page < o.page;
    }
    bool operator==(const Breakpoint& o) const { return page == o.page && address == o.address; }
};

struct MemoryRegion {
    uint32_t page;
    int32_t start;
    int32_t length;
    int32_t attributes;
};

class Target {
public:
    explicit Target(uint32_t serial) : serial_(serial) {}

    uint32_t Serial() const { return serial_; }

    // Held by every call that works on this target.
    std::mutex mutex;

    void ReadMemory(uint32_t page, int32_t address, int32_t count, int32_t* words) const;
    void WriteMemory(uint32_t page, int32_t address, int32_t count, const int32_t* words);
    int32_t ReadRegister(uint32_t index) const;
    void WriteRegister(uint32_t index, int32_t value);

    void SetBreakpoint(const Breakpoint& bp) { breakpoints_.insert(bp); }
    void ClearBreakpoint(const Breakpoint& bp);
    bool WasHit(const Breakpoint& bp) const { return hasHit_ && hit_ == bp; }
    void EnableBreakpoints(bool on) { breakpointsEnabled_ = on; }

    void Run();
    void Halt();
    void Step(int32_t count);
    void Reset();
    uint32_t Status() const;

    int32_t AddRegion(const MemoryRegion& region);
    int32_t ClearRegions(uint32_t page, int32_t start);
    void ResetRegions() { regions_.clear(); }

    uint32_t SwapSimMode(uint32_t mode) { return std::exchange(simMode_, mode); }
    uint32_t SimMode() const { return simMode_; }
    int32_t SwapRealtime(int32_t on) { return std::exchange(realtime_, on); }
    int32_t SwapProfileType(int32_t type) { return std::exchange(profileType_, type); }

    void SetSymbolInfo(const SymbolInfo* info);
    const SymbolInfo* GetSymbolInfo() const { return hasSymbolInfo_ ? &symbolInfo_ : nullptr; }

private:
    void CheckRange(uint32_t page, int32_t address, int32_t count) const;
    void CheckHalted() const;

    uint32_t serial_;
    std::vector<std::vector<int32_t>> pages_ = std::vector<std::vector<int32_t>>(kPageCount);
    int32_t registers_[kRegisterCount] = {};
    std::set<Breakpoint> breakpoints_;
    bool breakpointsEnabled_ = true;
    bool running_ = false;
    bool hasHit_ = false;
    Breakpoint hit_{0, 0};
    std::vector<MemoryRegion> regions_;
    uint32_t simMode_ = 0;
    int32_t realtime_ = 0;
    int32_t profileType_ = 0;
    bool hasSymbolInfo_ = false;
    SymbolInfo symbolInfo_{};
};

class Simulator {
public:
    static Simulator& Instance();

    // Runs work(target) on the target of the handle, holding that target's
    // lock; throws SimError for an unknown handle.
    template <typename Work>
    decltype(auto) OnTarget(EPX_HANDLE handle, Work&& work) {
        std::shared_lock<std::shared_mutex> table(targetsMutex_);
        Target& target = Find(handle);
        std::lock_guard<std::mutex> lock(target.mutex);
        return work(target);
    }
    EPX_HANDLE CreateTarget();
    void Remove(EPX_HANDLE handle);  // throws SimError for an unknown handle

    int32_t SetProperties(const char* const* names, const char* const* values, int32_t count);
    // A copy of the index-th value; none past the last.
    std::optional<std::string> PropertyValue(int32_t index);

    std::atomic<uint64_t> database{0};
    std::atomic<uint64_t> calls{0};

private:
    Target& Find(EPX_HANDLE handle);  // with targetsMutex_ held

    std::shared_mutex targetsMutex_;
    uint32_t nextSerial_ = 1;
    std::map<EPX_HANDLE, std::unique_ptr<Target>> targets_;
    std::mutex propertiesMutex_;
    std::vector<std::pair<std::string, std::string>> properties_;
};

// How EPX_GET_EXEC_PACKET_INFO answers, set by the "exec" command.
enum class ExecMode { Fill, Own, Null, Over };

struct ThreadState {
    std::string lastCall;   // echo of the last entry point called, GETERRSTR aside
    int32_t errorCode = 0;  // last failure on this thread (0: none yet)
    std::string errorText;
    uint32_t errorId = 0;      // function id of the entry point that failed
    uint32_t errorSerial = 0;  // serial of its target, 0 when it had none
    std::string errorCall;     // echo of the call that failed
    ExecMode execMode = ExecMode::Fill;
    uint32_t execCount = 2;
    bool keepOuts = false;   // the error getters write none of their out values ("outs keep")
    std::string textResult;  // storage of the last text an entry point returned
};

ThreadState& ThisThread();

// The serial number in a handle made by CreateTarget (0 for anything else).
uint32_t SerialOf(EPX_HANDLE handle);

}  // namespace simdriver
