/*
 * Simulates targets in plain memory: lazily allocated pages, registers, breakpoints and a run
 * state, plus the table that maps handles to them. A target's methods take no lock and count on
 * the caller holding its mutex, as OnTarget does, while the table and the property list lock
 * themselves. Bad input is reported by throwing SimError before anything is changed, so a failed
 * call leaves the state as it was. Run, Halt, Step and Reset share the program counter register
 * and the running and hit flags, from which Status derives its answer.
 */
#include "Simulator.h"

#include <algorithm>
#include <cstdio>

namespace simdriver {

namespace {

// The program counter counts modulo 2^32, as a target's does: the distance is
// added in unsigned arithmetic and the sum wraps instead of overflowing.
void Advance(int32_t& counter, uint32_t distance) {
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + distance);
}

}  // namespace

void Target::CheckRange(uint32_t page, int32_t address, int32_t count) const {
    if (count < 0) throw SimError{kBadArgument, "bad word count " + std::to_string(count)};
    // The sum is taken in 64 bits so that a large address plus count cannot overflow: 65535 + 2 =
    // 65537 exceeds 65536 and is refused.
    if (page >= kPageCount || address < 0 || int64_t{address} + count > kWordsPerPage) {
        throw SimError{kOutOfRange, "address out of range: page " + std::to_string(page) + ", words " +
                                        std::to_string(address) + " to " +
                                        std::to_string(int64_t{address} + count - 1)};
    }
}

void Target::CheckHalted() const {
    if (running_) throw SimError{kTargetRunning, "target is running"};
}

void Target::ReadMemory(uint32_t page, int32_t address, int32_t count, int32_t* words) const {
    CheckRange(page, address, count);
    // Zero words pass without an array, but only after the range check, so a bad page still fails.
    if (count == 0) return;
    if (words == nullptr) throw SimError{kMissingArgument, "missing word array"};
    const std::vector<int32_t>& memory = pages_[page];
    // A page without storage has not been written yet and reads as zeros.
    if (memory.empty())
        std::fill_n(words, count, 0);
    else
        std::copy_n(memory.begin() + address, count, words);
}

void Target::WriteMemory(uint32_t page, int32_t address, int32_t count, const int32_t* words) {
    CheckRange(page, address, count);
    if (count == 0) return;
    if (words == nullptr) throw SimError{kMissingArgument, "missing word array"};
    std::vector<int32_t>& memory = pages_[page];
    // The first write allocates the whole page, which makes any address that passed the check
    // valid below.
    if (memory.empty()) memory.assign(kWordsPerPage, 0);
    std::copy(words, words + count, memory.begin() + address);
}

int32_t Target::ReadRegister(uint32_t index) const {
    if (index >= kRegisterCount) throw SimError{kBadArgument, "unknown register " + std::to_string(index)};
    return registers_[index];
}

void Target::WriteRegister(uint32_t index, int32_t value) {
    if (index >= kRegisterCount) throw SimError{kBadArgument, "unknown register " + std::to_string(index)};
    // Writing needs a halted target; reading a register does not.
    CheckHalted();
    registers_[index] = value;
}

void Target::ClearBreakpoint(const Breakpoint& bp) {
    if (breakpoints_.erase(bp) == 0) {
        throw SimError{kBadArgument, "no breakpoint at page " + std::to_string(bp.page) + " address " +
                                         std::to_string(bp.address)};
    }
}

// The target runs from its program counter to the nearest enabled breakpoint
// beyond it and stops there; with none ahead it keeps running until halted.
void Target::Run() {
    if (running_) return;
    // Cleared first, so a run that finds nothing ahead does not keep reporting the old hit.
    hasHit_ = false;
    const int32_t pc = registers_[kPcRegister];
    if (breakpointsEnabled_) {
        // The set is ordered by address before page, so the first match is the nearest. The
        // comparison is strict: from 20, with breakpoints at 20 and 50, the run goes to 50. Pages
        // are not considered.
        auto next = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                                 [pc](const Breakpoint& bp) { return bp.address > pc; });
        if (next != breakpoints_.end()) {
            registers_[kPcRegister] = next->address;
            hit_ = *next;
            hasHit_ = true;
            return;
        }
    }
    running_ = true;
}

// A target that was running has moved on by 100 words when it stops.
void Target::Halt() {
    // Halting a halted target leaves the counter alone but still drops the hit.
    if (running_) Advance(registers_[kPcRegister], 100);
    running_ = false;
    hasHit_ = false;
}

void Target::Step(int32_t count) {
    CheckHalted();
    if (count < 0) throw SimError{kBadArgument, "bad step count " + std::to_string(count)};
    // Steps pass over breakpoints without stopping.
    Advance(registers_[kPcRegister], static_cast<uint32_t>(count));
    hasHit_ = false;
}

void Target::Reset() {
    // Clears the program counter with the other registers; memory, breakpoints and regions
    // survive.
    std::fill(std::begin(registers_), std::end(registers_), 0);
    running_ = false;
    hasHit_ = false;
}

uint32_t Target::Status() const {
    if (running_) return kStatRunning;
    return hasHit_ ? kStatBreakpoint : kStatHalted;
}

int32_t Target::AddRegion(const MemoryRegion& region) {
    if (region.length < 0) throw SimError{kBadArgument, "bad region length " + std::to_string(region.length)};
    regions_.push_back(region);
    // The result is the new number of regions; duplicates are kept.
    return static_cast<int32_t>(regions_.size());
}

int32_t Target::ClearRegions(uint32_t page, int32_t start) {
    auto end = std::remove_if(regions_.begin(), regions_.end(),
                              [&](const MemoryRegion& r) { return r.page == page && r.start == start; });
    // Counted before the erase, which invalidates these iterators.
    auto removed = static_cast<int32_t>(regions_.end() - end);
    regions_.erase(end, regions_.end());
    return removed;
}

void Target::SetSymbolInfo(const SymbolInfo* info) {
    // Null removes the stored info, after which GetSymbolInfo returns null.
    hasSymbolInfo_ = info != nullptr;
    symbolInfo_ = info != nullptr ? *info : SymbolInfo{};
}

Simulator& Simulator::Instance() {
    static Simulator simulator;
    return simulator;
}

EPX_HANDLE Simulator::CreateTarget() {
    std::unique_lock<std::shared_mutex> table(targetsMutex_);
    // Serials start at 1, giving 0x5EED000000000001 as the first handle.
    const uint32_t serial = nextSerial_++;
    const EPX_HANDLE handle = kHandleBase | serial;
    targets_.emplace(handle, std::make_unique<Target>(serial));
    return handle;
}

Target& Simulator::Find(EPX_HANDLE handle) {
    auto found = targets_.find(handle);
    if (found == targets_.end()) {
        char text[48];
        std::snprintf(text, sizeof text, "bad handle 0x%016llX", static_cast<unsigned long long>(handle));
        throw SimError{kBadHandle, text};
    }
    return *found->second;
}

void Simulator::Remove(EPX_HANDLE handle) {
    // OnTarget holds the shared lock while its work runs, so this waits until no call is using a
    // target.
    std::unique_lock<std::shared_mutex> table(targetsMutex_);
    // Called for its exception; erase alone would ignore an unknown handle.
    Find(handle);
    targets_.erase(handle);
}

int32_t Simulator::SetProperties(const char* const* names, const char* const* values, int32_t count) {
    if (count < 0) throw SimError{kBadArgument, "bad property count " + std::to_string(count)};
    if (count > 0 && (names == nullptr || values == nullptr)) throw SimError{kMissingArgument, "missing properties"};
    std::lock_guard<std::mutex> lock(propertiesMutex_);
    for (int32_t i = 0; i < count; ++i) {
        // A null name or value is stored as an empty string.
        std::string name = names[i] != nullptr ? names[i] : "";
        std::string value = values[i] != nullptr ? values[i] : "";
        auto same = std::find_if(properties_.begin(), properties_.end(),
                                 [&](const std::pair<std::string, std::string>& p) { return p.first == name; });
        if (same != properties_.end()) {
            // A known name keeps its position, so indexes given to PropertyValue stay valid.
            same->second = std::move(value);
        } else {
            properties_.emplace_back(std::move(name), std::move(value));
        }
    }
    // Counts every stored property, not just those passed in.
    return static_cast<int32_t>(properties_.size());
}

std::optional<std::string> Simulator::PropertyValue(int32_t index) {
    std::lock_guard<std::mutex> lock(propertiesMutex_);
    if (index < 0 || static_cast<size_t>(index) >= properties_.size()) return std::nullopt;
    return properties_[index].second;
}

ThreadState& ThisThread() {
    thread_local ThreadState state;
    return state;
}

uint32_t SerialOf(EPX_HANDLE handle) {
    // Tests only the upper half, without looking in the table: 0x5EED000000000002 gives 2,
    // 0x0102030405060708 gives 0.
    return (handle & 0xFFFFFFFF00000000ull) == kHandleBase ? static_cast<uint32_t>(handle) : 0;
}

}  // namespace simdriver
