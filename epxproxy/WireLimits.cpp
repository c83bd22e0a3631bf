/*
 * Turns a too large element count into an exception that names it; a count equal to the limit
 * passes.
 */
#include "WireLimits.h"

#include <stdexcept>
#include <string>

namespace EPXRemoteProxy {

void CheckElementCount(uint64_t count, const char* what) {
    if (count > kMaxElementCount)
        throw std::runtime_error("Element count " + std::to_string(count) + " of " + what +
                                 " above the limit of " + std::to_string(kMaxElementCount));
}

}  // namespace EPXRemoteProxy
