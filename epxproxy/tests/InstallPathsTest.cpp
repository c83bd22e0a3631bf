/*
 * Tests how client paths are mapped onto the local installation. The install root is cut from the
 * path of a loaded library, and the same cut applied to the root seeds the install directory.
 * Paths containing the marker hly_base are then rewritten to start at that root, either as a new
 * string or inside a caller's buffer. The process-wide root, directory and getter texts are fixed
 * once set, so those tests depend on what ran earlier in the process, while the others use stores
 * of their own.
 */
#include "InstallPaths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SharedLibrary.h"
#include "StagePaths.h"

namespace EPXRemoteProxy {
namespace {

std::string Canonical(const std::string& path) { return boost::filesystem::canonical(path).string(); }

TEST(ExpandInstallPath, RewritesThePrefixThroughTheFirstMarker) {
    const std::string root = "/opt/suite/hly_base/";
    struct Case {
        const char* path;
        std::string expanded;
    };
    // The root replaces the text through the first marker and one more character, whatever that
    // is: hly_base2\x loses the 2 and leaves \x, which becomes /x after the root. Backslashes turn
    // into slashes only in the part that is kept. Without a marker, which is matched by case, the
    // path comes back unchanged.
    const Case cases[] = {
        {"C:\\suite\\hly_base\\emulation\\drivers\\x.so", root + "emulation/drivers/x.so"},
        {"/far/hly_base/a/hly_base/b", root + "a/hly_base/b"},
        {"C:\\hly_base2\\x", root + "/x"},
        {"C:\\suite\\hly_base", root},
        {"C:\\suite\\hly_base\\", root},
        {"hly_base/common\\bin/", root + "common/bin/"},
        {"C:\\suite\\other\\x.so", "C:\\suite\\other\\x.so"},
        {"C:\\HLY_BASE\\x", "C:\\HLY_BASE\\x"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandInstallPath(c.path, root), c.expanded) << c.path;
    // An empty root still removes the prefix, so the result is a relative path.
    EXPECT_EQ(ExpandInstallPath("C:\\hly_base\\emulation\\x.so", ""), "emulation/x.so") << "no root found";
}

TEST(InstallRoot, CutAfterTheThirdSlashFromTheEnd) {
    struct Case {
        const char* path;
        const char* cut;
    };
    // With fewer than three slashes the cut falls after the first one, and with none the result is
    // empty. In /opt/suite/hly_base/ the third slash from the end is the one after opt, so /opt/
    // is left.
    const Case cases[] = {
        {"/opt/suite/hly_base/Dravik/bin/libyv_logger.so", "/opt/suite/hly_base/"},
        {"/opt/suite/hly_base/", "/opt/"},
        {"/a/b/c", "/"},
        {"/lib/libyv_logger.so", "/"},
        {"/libyv_logger.so", "/"},
        {"a/b/c", "a/"},
        {"libyv_logger.so", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CutAfterThirdSlashFromEnd(c.path), c.cut) << c.path;
}

TEST(InstallRoot, LoggingLibraryFirstThenTheUtilityLibraryAndTheDirectoryIsSeeded) {
    struct Case {
        const char* logger;
        const char* pathwise;
        const char* root;
        const char* directory;
    };
    // The directory column is the root cut once more: /srv/s/hly_base/ gives /srv/. When neither
    // library is found, both stay empty.
    const Case cases[] = {
        {"/opt/suite/hly_base/Dravik/bin/libyv_logger.so", "/x/y/z/libpathwise.so", "/opt/suite/hly_base/", "/opt/"},
        {"", "/srv/s/hly_base/Dravik/bin/libpathwise.so", "/srv/s/hly_base/", "/srv/"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        InstallDirectoryStore directory;
        std::vector<std::string> asked;
        const std::string root = ComputeInstallRoot(
            [&](const std::string& name) {
                asked.push_back(name);
                return std::string(name == "yv_logger" ? c.logger : c.pathwise);
            },
            directory);
        EXPECT_EQ(root, c.root);
        EXPECT_EQ(directory.Get(), c.directory);
        EXPECT_EQ(asked.front(), "yv_logger");
        // The second library is looked up only if the first lookup returned an empty path.
        EXPECT_EQ(asked.size(), *c.logger != '\0' ? 1u : 2u);
    }
}

TEST(InstallRoot, ComesFromTheLoadedLibrariesOnDisk) {
    // Both sides are compared in canonical form, so a symbolic link in the stage path makes no
    // difference.
    const std::string stageRoot = Canonical(StagePath("HLY_STAGE_DIR")) + "/hly_base/";
    EXPECT_EQ(GetLoadedLibraryPath("yv_logger"), Canonical(StagePath("HLY_BIN_DIR", "libyv_logger.so")));
    EXPECT_EQ(GetLoadedLibraryPath("no_such_library_here"), "");

    // Opened here and kept open to the end of the test, so that the lookup by name below finds it
    // among the loaded libraries.
    SharedLibrary pathwise(StagePath("HLY_BIN_DIR", "libpathwise.so"));
    ASSERT_TRUE(pathwise.IsOpen());
    // Takes the seed from the next computation, so that it does not go into the process's own
    // directory.
    InstallDirectoryStore unused;
    // Hiding yv_logger from the lookup forces the fallback to the second library, which must lead
    // to the same root.
    EXPECT_EQ(ComputeInstallRoot(
                  [](const std::string& name) { return name == "pathwise" ? GetLoadedLibraryPath(name) : ""; },
                  unused),
              stageRoot);

    EXPECT_EQ(GetInstallRoot(), stageRoot);
    EXPECT_EQ(ExpandInstallPath("C:\\x\\hly_base\\emulation\\drivers\\libsimdriver.so"),
              stageRoot + "emulation/drivers/libsimdriver.so");
    // The root's computation seeded the process's directory, which is now set.
    EXPECT_EQ(GetInstallDirectory(), CutAfterThirdSlashFromEnd(stageRoot));
    try {
        SetInstallDirectory("/elsewhere");
        ADD_FAILURE() << "a seeded directory is set";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Install directory is already set");
    }
    EXPECT_EQ(GetInstallDirectory(), CutAfterThirdSlashFromEnd(stageRoot));
}

TEST(InstallDirectory, IsSetOnceWithATrailingSlash) {
    struct Case {
        const char* given;
        const char* kept;
    };
    // A missing slash is added and an existing one is not doubled. Even an empty text becomes "/"
    // and counts as set.
    for (const Case& c : {Case{"/a/b", "/a/b/"}, Case{"/a/b/", "/a/b/"}, Case{"", "/"}}) {
        InstallDirectoryStore store;
        store.Set(c.given);
        EXPECT_EQ(store.Get(), c.kept);
        try {
            store.Set("/other");
            ADD_FAILURE() << "second set of " << c.given;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Install directory is already set");
        }
        // Unlike a second Set, a late seed is ignored without an exception.
        store.SeedIfEmpty("/seed/");
        EXPECT_EQ(store.Get(), c.kept);
    }
}

TEST(InstallDirectory, ConcurrentSetsLetExactlyOneWin) {
    InstallDirectoryStore store;
    // Ints and not bools: vector<bool> packs its elements into shared words, so threads writing
    // different elements would race.
    std::vector<int> won(8, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < won.size(); ++i) {
        threads.emplace_back([&, i] {
            try {
                store.Set("/d" + std::to_string(i));
                won[i] = 1;
            } catch (const std::logic_error&) {
            }
            (void)store.Get();
        });
    }
    for (auto& t : threads) t.join();
    int winners = 0;
    for (size_t i = 0; i < won.size(); ++i) {
        if (won[i]) {
            ++winners;
            // The kept text must belong to the thread whose Set returned: if thread 3 won, it is
            // /d3/.
            EXPECT_EQ(store.Get(), "/d" + std::to_string(i) + "/");
        }
    }
    EXPECT_EQ(winners, 1);
}

// A rewritten path is never cut: it fits, or the owner gives a larger buffer,
// or the rewrite fails and the buffer keeps its text.
TEST(ExpandPathInPlace, RewritesInPlaceOrGrowsButNeverCuts) {
    const std::string expected = GetInstallRoot() + "common/targetdb/x.xml";
    const char client[] = "C:\\hly_base\\common\\targetdb\\x.xml";

    char roomy[512];
    std::strcpy(roomy, client);
    ExpandPathInPlace(roomy, sizeof roomy);
    EXPECT_EQ(std::string(roomy), expected);

    // Exactly the client's text with its terminator, 34 bytes. The kept tail common/targetdb/x.xml
    // takes 21 characters, so only a root of up to 12 would fit.
    char tight[sizeof client];
    std::strcpy(tight, client);
    ASSERT_GT(expected.size(), sizeof tight - 1) << "the stage root is longer than the client's prefix";
    EXPECT_THROW(ExpandPathInPlace(tight, sizeof tight), std::length_error);
    EXPECT_STREQ(tight, client) << "left unchanged, not cut";

    std::vector<std::string> owned;
    char* buffer = tight;
    int32_t size = sizeof tight;
    // This overload takes the buffer and its size by reference and, when the text does not fit,
    // asks the callback for room. The size asked for includes the terminator. On success both
    // variables describe the new buffer, and the old one keeps its text.
    ExpandPathInPlace(buffer, size, [&](int32_t needed) {
        // The string in the vector owns the bytes, so the returned pointer holds as long as the
        // vector is not changed again.
        owned.emplace_back(static_cast<size_t>(needed), '\0');
        return &owned.back()[0];
    });
    ASSERT_EQ(owned.size(), 1u);
    EXPECT_EQ(buffer, owned.back().data());
    EXPECT_EQ(size, static_cast<int32_t>(expected.size() + 1));
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_STREQ(tight, client);

    buffer = tight;
    size = sizeof tight;
    // A null from the callback means no larger buffer is to be had: the call throws, and the
    // pointer must still be the old one.
    EXPECT_THROW(ExpandPathInPlace(buffer, size, [](int32_t) -> char* { return nullptr; }), std::length_error);
    EXPECT_EQ(buffer, tight);
}

TEST(ExpandPathInPlace, LeavesAloneWhatNeedsNoRewrite) {
    // There is no terminator, so the search for the text's end must stop at the given size. The
    // backslash survives because there is no marker.
    char unterminated[4] = {'a', '\\', 'b', 'c'};
    ExpandPathInPlace(unterminated, sizeof unterminated);
    EXPECT_EQ(std::string(unterminated, 4), "a\\bc");
    char text[8] = "x";
    // A size of zero or less and a null buffer are accepted and do nothing.
    ExpandPathInPlace(text, 0);
    ExpandPathInPlace(text, -1);
    ExpandPathInPlace(nullptr, 8);
    EXPECT_STREQ(text, "x");
}

TEST(InstallDirectories, FirstCallFixesEachText) {
    const std::string root = "/r/";
    struct Case {
        std::string (*getter)(const std::string&);
        const char* path;
    };
    const Case cases[] = {
        {GetCommonBinDirectory, "/r/common/bin/"},
        {GetJtagcoreDirectory, "/r/common/jtagcore/"},
        {GetTargetDbDirectory, "/r/common/targetdb/"},
        {GetProbePortDirectory, "/r/emulation/probeport/"},
        {GetAnalysisBinDirectory, "/r/emulation/analysis/bin/"},
        {GetEclipseDirectory, "/r/../eclipse/"},
        {GetDravikDirectory, "/r/Dravik/"},
        {GetDravikBinDirectory, "/r/Dravik/bin/"},
        {GetComponentsDirectory, "/r/Dravik/components/"},
        {GetDriversDirectory, "/r/Dravik/drivers/"},
        {GetPropertyDbDirectory, "/r/Dravik/propertyDB/"},
        {GetSchemasDirectory, "/r/Dravik/schemas/"},
        {GetScriptsDirectory, "/r/Dravik/scripts/"},
    };
    // The first call of a getter in the process fixes its text, so this loop must be the first to
    // use them. The ".." in the eclipse path is kept as it is, not resolved.
    for (const Case& c : cases) EXPECT_EQ(c.getter(root), c.path);
    for (const Case& c : cases) EXPECT_EQ(c.getter("/other/"), c.path) << "later roots are ignored";
}

}  // namespace
}  // namespace EPXRemoteProxy
