// The bounds that protect the proxy from sizes a client chooses.
//
// Every number that a peer sends and that decides how much memory the proxy
// sets aside (a frame length, an element count) is checked against one of
// these limits before anything is allocated. A request that exceeds a limit
// fails with a clear text; only that session ends, the process keeps serving.
//
//   kMaxPayloadBytes   largest payload of one received message
//   kMaxElementCount   largest element count the proxy decodes or allocates
//                      for (string arrays, configuration lists, the data and
//                      status arrays of the memory calls)
//
// Session code that allocates n elements for the driver calls
// CheckElementCount(n, "EPX_READMEM data") first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace EPXRemoteProxy {

inline constexpr uint32_t kMaxPayloadBytes = 256u * 1024u * 1024u;  // 256 MiB
inline constexpr uint32_t kMaxElementCount = 16u * 1024u * 1024u;   // 16 Mi elements

// Throws std::runtime_error("Element count <n> of <what> above the limit of
// <kMaxElementCount>") when count is larger than the limit.
void CheckElementCount(uint64_t count, const char* what);

}  // namespace EPXRemoteProxy
