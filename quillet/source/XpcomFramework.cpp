/*
 * Turns failure results into exceptions that name the call and its place, and moves texts handed
 * out by components into the caller's strings.
 */
#include "XpcomFramework.h"

#include <cstdio>

#include "yv_xpcom/XpcomRuntime.h"

namespace XPCOMFramework {

std::string FailedCallText(nsresult result, const char* call, const char* file, int line) {
    char code[16];
    // The unsigned cast prints -1 as ffffffff, eight digits at most.
    std::snprintf(code, sizeof code, "%x", static_cast<uint32_t>(result));
    return std::string("xpcom exception (0x") + code + "): " + call + " (file: " + file +
           ", line: " + std::to_string(line) + ")";
}

void CheckResult(nsresult result, const char* call, const char* file, int line) {
    if (NS_FAILED(result)) throw FailedXpcomCall(FailedCallText(result, call, file, line));
}

FetchXpcomString::~FetchXpcomString() {
    // An exception leaving a destructor would end the process.
    try {
        if (m_text) {
            m_target.assign(m_text);
        } else {
            m_target.clear();
        }
    } catch (...) {
        // Out of memory while copying: the text is lost, but still freed.
        m_target.clear();
    }
    // Reached on every path, after the copy has been made.
    YV_DV_NS_Free(m_text);
}

}  // namespace XPCOMFramework
