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
//   kKeptBufferBytes   largest receive, reply or out-array buffer a session
//                      keeps for its next request; a larger one is given back
//                      once its request is done, so an idle session holds no
//                      more than this however large its last request was
//
// Session code that allocates n elements for the driver calls
// CheckElementCount(n, "EPX_READMEM data") first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace EPXRemoteProxy {

inline constexpr uint32_t kMaxPayloadBytes = 256u * 1024u * 1024u;  // 256 MiB
inline constexpr uint32_t kMaxElementCount = 16u * 1024u * 1024u;   // 16 Mi elements
inline constexpr size_t kKeptBufferBytes = 1024u * 1024u;            // 1 MiB

// Throws std::runtime_error("Element count <n> of <what> above the limit of
// <kMaxElementCount>") when count is larger than the limit.
void CheckElementCount(uint64_t count, const char* what);

}  // namespace EPXRemoteProxy
