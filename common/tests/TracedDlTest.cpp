/*
 * Checks the traced loader calls against a real fixture library, comparing both their results and
 * their exact log lines. Each test holds a LogCapture, which switches logging on and collects
 * lines until it goes out of scope. Expected lines are put together from Before, After and Ptr, so
 * a change to the log format shows up here. The last tests switch the gate by hand to show that it
 * governs the log and not the loader call.
 */
#include "TracedDl.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "LogCapture.h"

namespace {

// Uses the same %p conversion as the traced formats, so addresses compare as equal text.
std::string Ptr(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// The b field is the moment of the line, 2 before the loader call and 3 after it, matching the
// constants in TracedDl.cpp.
std::string Before(const std::string& text) { return "ctx=- tag=28 a=3 b=2 | " + text; }
std::string After(const std::string& text) { return "ctx=- tag=28 a=3 b=3 | " + text; }

// The path comes from a macro that the build must define.
const char* const kFixture = TRACED_DL_FIXTURE;

TEST(TracedDl, OpenLookupCloseLogExactTexts) {
    LogCapture log;
    void* handle = TracedDlopen(kFixture, RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    void* address = TracedDlsym(handle, "traced_dl_fixture_value");
    ASSERT_NE(address, nullptr);
    // Called while the library is still open; the address is no longer valid after the close.
    EXPECT_EQ(reinterpret_cast<int (*)()>(address)(), 42);
    void* missing = TracedDlsym(handle, "no_such_symbol");
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(TracedDlclose(handle), 0);

    // Built after the calls, because the handle and the address are known only then.
    const std::string path = kFixture;
    const std::string open = "dlopen( \"" + path + "\", " + std::to_string(RTLD_NOW) + " )";
    const std::string sym = "dlsym( " + Ptr(handle) + ", \"traced_dl_fixture_value\" )";
    const std::string nosym = "dlsym( " + Ptr(handle) + ", \"no_such_symbol\" )";
    const std::string close = "dlclose( " + Ptr(handle) + " )";
    std::vector<std::string> expected = {
        Before(open),  After(open + " = " + Ptr(handle)),
        Before(sym),   After(sym + " = " + Ptr(address)),
        Before(nosym), After(nosym + " = (nil)"),
        Before(close), After(close + " = 0"),
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(TracedDl, FlagsZeroOpensLazilyAndLogsZero) {
    LogCapture log;
    void* handle = TracedDlopen(kFixture, 0);
    ASSERT_NE(handle, nullptr);
    // RTLD_NOLOAD finds it loaded: the traced open really happened.
    void* again = ::dlopen(kFixture, RTLD_LAZY | RTLD_NOLOAD);
    // The loader gives the same handle for a library that is already loaded.
    EXPECT_EQ(again, handle);
    // The second open added a reference, which has to be given back for the last close to unload
    // the library.
    if (again != nullptr) ::dlclose(again);
    ASSERT_GE(log.lines().size(), 2u);
    const std::string open = "dlopen( \"" + std::string(kFixture) + "\", 0 )";
    EXPECT_EQ(log.lines()[0], Before(open));
    EXPECT_EQ(log.lines()[1], After(open + " = " + Ptr(handle)));
    TracedDlclose(handle);
}

TEST(TracedDl, FailedOpenAndErrorText) {
    LogCapture log;
    void* handle = TracedDlopen("/nonexistent/libnothing.so", 0);
    EXPECT_EQ(handle, nullptr);
    const char* error = TracedDlerror();
    ASSERT_NE(error, nullptr);
    // Copied at once, since a later loader call may overwrite the text.
    const std::string text = error;
    // Two lines for the failed open, then two for the error query.
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[1], After("dlopen( \"/nonexistent/libnothing.so\", 0 ) = (nil)"));
    EXPECT_EQ(log.lines()[2], Before("dlerror()"));
    EXPECT_EQ(log.lines()[3], After("dlerror() = " + text));
}

TEST(TracedDl, ErrorWithoutPendingErrorNeverPassesNull) {
    ::dlerror();  // clear
    LogCapture log;
    EXPECT_EQ(TracedDlerror(), nullptr);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1], After("dlerror() = (null)"));
}

TEST(TracedDl, ClosingNullHandleDoesNothing) {
    LogCapture log;
    EXPECT_EQ(TracedDlclose(nullptr), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(TracedDl, GateOffLogsNothingButStillCallsLoader) {
    void* handle = nullptr;
    {
        LogCapture log;
        // Must follow the capture, whose constructor switches logging on.
        yv_logger_set_enabled(0);
        handle = TracedDlopen(kFixture, 0);
        EXPECT_NE(TracedDlsym(handle, "traced_dl_fixture_value"), nullptr);
        EXPECT_EQ(TracedDlclose(handle), 0);
        EXPECT_TRUE(log.lines().empty());
    }
    // The handle is already closed here and is compared only as a value.
    EXPECT_NE(handle, nullptr);
}

TEST(TracedDl, GateAskedBeforeAndAfter) {
    {
        // Switched off by the before line: only that line is logged.
        LogCapture log;
        // Runs as soon as the before line is taken, so the gate is shut when the after line asks.
        log.on_line = [](const std::string&) { yv_logger_set_enabled(0); };
        void* handle = TracedDlopen(kFixture, 0);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], Before("dlopen( \"" + std::string(kFixture) + "\", 0 )"));
        // The gate is still off, so this close adds no line.
        TracedDlclose(handle);
    }
    {
        // Switched on between the two: only the after line is logged.
        LogCapture log;
        yv_logger_set_enabled(0);
        // The whole open runs with the gate off, so the two lines checked below both belong to the
        // close.
        void* handle = TracedDlopen(kFixture, 0);
        yv_logger_set_enabled(1);
        EXPECT_EQ(TracedDlclose(handle), 0);
        ASSERT_EQ(log.lines().size(), 2u);  // the close pair only
        EXPECT_EQ(log.lines()[1], After("dlclose( " + Ptr(handle) + " ) = 0"));
    }
}

}  // namespace
