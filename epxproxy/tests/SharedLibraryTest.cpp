/*
 * Checks the wrapper over dlopen, dlsym and dlclose by comparing its captured log lines with
 * handles and addresses taken straight from the loader. A loader call is expected to log two
 * lines, one with the call and one that adds its result, so line counts show how many calls were
 * made. The tests need the staged simdriver libraries, and the module search depends on the order
 * in which they are loaded.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "StagePaths.h"

namespace EPXRemoteProxy {
namespace {

std::string Ptr(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

std::vector<std::string> DlsymLines(void* handle, const std::string& name, void* result) {
    const std::string call = "dlsym( " + Ptr(handle) + ", \"" + name + "\" )";
    return {"ctx=- tag=28 a=3 b=2 | " + call, "ctx=- tag=28 a=3 b=3 | " + call + " = " + Ptr(result)};
}

TEST(SharedLibrary, GetSymbolFallsBackToTheUnderscoreNameWithTwoLookupsLogged) {
    SharedLibrary library(DriverLibrary("simdriver_underscore"));
    ASSERT_TRUE(library.IsOpen());
    // RTLD_NOLOAD loads nothing and gives the handle of the copy already open, which is the one
    // the wrapper's log lines must show.
    void* handle = ::dlopen(DriverLibrary("simdriver_underscore").c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    void* underscored = ::dlsym(handle, "_EPX_HALT");
    void* stat = ::dlsym(handle, "_EPX_STAT");
    ::dlclose(handle);  // the library keeps its own reference

    // Capture starts after the library was opened, so the dlopen lines are not among those
    // compared.
    LogCapture log;
    EXPECT_EQ(library.GetSymbol("EPX_HALT"), underscored);
    std::vector<std::string> expected = DlsymLines(handle, "EPX_HALT", nullptr);
    for (auto& line : DlsymLines(handle, "_EPX_HALT", underscored)) expected.push_back(line);
    EXPECT_EQ(log.lines(), expected);

    // A name found at once is looked up once; one found in neither form gives null.
    EXPECT_NE(library.GetSymbol("EPX_INIT"), nullptr);
    // The four lines of the fallback above plus two for a single lookup.
    EXPECT_EQ(log.lines().size(), 6u);
    EXPECT_EQ(library.GetSymbol("EPX_READMEM"), nullptr);
    // Both forms of the name were tried, at two lines each: 6 + 4 = 10.
    EXPECT_EQ(log.lines().size(), 10u);
    EXPECT_EQ(library.FindSymbol("_EPX_STAT"), stat);
}

TEST(SharedLibrary, NotOpenMeansNoLoaderCallAndNoLogLine) {
    LogCapture log;
    SharedLibrary none;
    SharedLibrary empty{std::string()};
    EXPECT_FALSE(none.IsOpen());
    EXPECT_FALSE(empty.IsOpen());
    EXPECT_EQ(empty.GetSymbol("EPX_HALT"), nullptr);
    empty.Close();
    EXPECT_TRUE(log.lines().empty());
}

TEST(SharedLibrary, PathAloneOpensLazilyAndOwnershipMovesOnce) {
    const std::string path = DriverLibrary("simdriver_some");
    LogCapture log;
    {
        SharedLibrary first(path);
        ASSERT_TRUE(first.IsOpen());
        ASSERT_EQ(log.lines().size(), 2u);
        // The 1 is RTLD_LAZY, the mode used when a path is given without one.
        EXPECT_EQ(log.lines()[0], "ctx=- tag=28 a=3 b=2 | dlopen( \"" + path + "\", 1 )");

        SharedLibrary second(std::move(first));
        // The moved-from object must give up the handle, or its destructor would close the library
        // a second time.
        EXPECT_FALSE(first.IsOpen());
        EXPECT_TRUE(second.IsOpen());
        SharedLibrary third;
        third.Swap(second);
        EXPECT_FALSE(second.IsOpen());
        EXPECT_TRUE(third.IsOpen());
    }
    // One open, one close, whatever moved in between.
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_NE(log.lines()[2].find("| dlclose( "), std::string::npos);
    EXPECT_NE(log.lines()[3].find(") = 0"), std::string::npos);

    SharedLibrary missing("/no/such/library.so", 0);
    EXPECT_FALSE(missing.IsOpen());
}

TEST(FindLoadedModule, TheLastMatchWinsAndNoMatchGivesEmpty) {
    SharedLibrary some(DriverLibrary("simdriver_some"));
    SharedLibrary none(DriverLibrary("simdriver_none"));
    ASSERT_TRUE(some.IsOpen());
    ASSERT_TRUE(none.IsOpen());
    // Both paths contain this text; simdriver_none was loaded later, so it is the last match.
    EXPECT_EQ(FindLoadedModule("libsimdriver_"), DriverLibrary("simdriver_none"));
    EXPECT_EQ(FindLoadedModule("libsimdriver_some"), DriverLibrary("simdriver_some"));
    EXPECT_EQ(FindLoadedModule("no-such-module-name"), "");
    EXPECT_EQ(FindLoadedModule(""), DriverLibrary("simdriver_none")) << "every named object matches";
}

}  // namespace
}  // namespace EPXRemoteProxy
