// The launcher's side of the component runtime: failed component calls
// become exceptions, and texts a component hands out are taken over.
#pragma once

#include <stdexcept>
#include <string>

#include "yv_xpcom/Xpcom.h"

namespace XPCOMFramework {

// A component call that returned a failure result.
class FailedXpcomCall : public std::logic_error {
public:
    explicit FailedXpcomCall(const std::string& text) : std::logic_error(text) {}
};

// "xpcom exception (0x<result in lower-case hex>): <call> (file: <file>, line: <line>)"
std::string FailedCallText(nsresult result, const char* call, const char* file, int line);

// Throws FailedXpcomCall when `result` is a failure.
void CheckResult(nsresult result, const char* call, const char* file, int line);

// A text out-parameter. The callee gets a character-pointer slot, null at
// first; when this object goes out of scope (the end of the statement that
// made the call) the text is copied into the target and freed through the
// runtime, or the target is emptied when the callee handed out none.
class FetchXpcomString {
public:
    explicit FetchXpcomString(std::string& target) : m_target(target) {}
    FetchXpcomString(const FetchXpcomString&) = delete;
    FetchXpcomString& operator=(const FetchXpcomString&) = delete;
    ~FetchXpcomString();

    operator char**() { return &m_text; }

private:
    std::string& m_target;
    char* m_text = nullptr;
};

}  // namespace XPCOMFramework

// Evaluates a component call once; its temporaries (text out-parameters
// among them) end with the first statement, before the result is tested.
// Keep each use on one line: the failure text names that line.
#define CHECK_XPCOM_CALL(call)                                                         \
    do {                                                                               \
        const nsresult xpcomCallResult = (call);                                       \
        ::XPCOMFramework::CheckResult(xpcomCallResult, #call, __FILE__, __LINE__);     \
    } while (0)
