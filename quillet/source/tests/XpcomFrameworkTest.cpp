/*
 * Checks the failure text, the CHECK_XPCOM_CALL macro and the takeover of texts through
 * FetchXpcomString. The HandOut helper plays a component that hands out a text and still reports
 * failure, which brings out the order of takeover and throw. The last test reads the runtime's
 * event file to see that the text was really freed.
 */
#include "XpcomFramework.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "yv_xpcom/XpcomRuntime.h"

namespace {

using XPCOMFramework::FailedXpcomCall;
using XPCOMFramework::FetchXpcomString;

TEST(FailedCallText, WritesTheResultAsUnsignedLowerCaseHex) {
    // The codes are negative as signed values, so the rows show that no minus sign reaches the
    // text; INT32_MIN must come out as 80000000.
    struct Case {
        nsresult result;
        const char* code;
    } const cases[] = {
        {-1, "0xffffffff"},
        {static_cast<nsresult>(0x80004005u), "0x80004005"},
        {static_cast<nsresult>(0x8000000au), "0x8000000a"},
        {INT32_MIN, "0x80000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XPCOMFramework::FailedCallText(c.result, "a->B( x )", "dir/File.cpp", 42),
                  std::string("xpcom exception (") + c.code + "): a->B( x ) (file: dir/File.cpp, line: 42)");
    }
}

TEST(CheckXpcomCall, ThrowsOnlyForNegativeResultsAndEvaluatesOnce) {
    // Counts evaluations: a macro that expanded its argument twice would raise it too far.
    int calls = 0;
    auto call = [&calls](nsresult rv) {
        ++calls;
        return rv;
    };
    EXPECT_NO_THROW(CHECK_XPCOM_CALL( call(0) ));
    // A positive result is a success too, so 7 must not throw.
    EXPECT_NO_THROW(CHECK_XPCOM_CALL( call(7) ));
    EXPECT_EQ(calls, 2);
    int line = 0;
    try {
        // The assignment shares the macro's line so that both see the same __LINE__; splitting
        // them would break the check on the text.
        line = __LINE__; CHECK_XPCOM_CALL( call( -1 ) );
        FAIL() << "no exception";
    } catch (const FailedXpcomCall& e) {
        EXPECT_EQ(calls, 3);
        const std::string text = e.what();
        // rfind from position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind("xpcom exception (0xffffffff): call( -1 ) (file: ", 0), 0u) << text;
        EXPECT_NE(text.find("XpcomFrameworkTest.cpp, line: " + std::to_string(line) + ")"), std::string::npos)
            << text;
    }
    // The class is a std::logic_error, as callers catch it.
    EXPECT_THROW(CHECK_XPCOM_CALL( call(-2) ), std::logic_error);
}

// A callee that hands out a runtime text, or none.
nsresult HandOut(char** slot, const char* text) {
    *slot = text ? YV_DV_NS_StrDup(text) : nullptr;
    // Fails even when a text was handed out, so the macro throws after each takeover.
    return -1;
}

TEST(FetchXpcomString, TakesTheTextOverBeforeTheResultIsTested) {
    // The old content shows that the target is replaced, not appended to.
    std::string target = "old";
    try {
        CHECK_XPCOM_CALL( HandOut( FetchXpcomString( target ), "engine text" ) );
    } catch (const FailedXpcomCall&) {
    }
    EXPECT_EQ(target, "engine text");
    // No text from the callee empties the target.
    try {
        // The target still holds "engine text" here, so the empty result below proves that it was
        // cleared.
        CHECK_XPCOM_CALL( HandOut( FetchXpcomString( target ), nullptr ) );
    } catch (const FailedXpcomCall&) {
    }
    EXPECT_EQ(target, "");
}

TEST(FetchXpcomString, FreesTheTextThroughTheRuntime) {
    const std::string events = ::testing::TempDir() + "fetch_events.jsonl";
    // Events are appended, so lines from an earlier run could satisfy the checks below.
    std::remove(events.c_str());
    ::setenv("YV_XPCOM_EVENTS", events.c_str(), 1);
    // The temporary in the next statement ends with that statement, so the text is freed while
    // recording is still on.
    std::string target;
    { HandOut(FetchXpcomString(target), "x"); }
    ::unsetenv("YV_XPCOM_EVENTS");
    std::ifstream in(events);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("\"event\":\"text handed out\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"event\":\"text freed\""), std::string::npos) << log;
}

}  // namespace
