/*
 * Checks that a scope object moves the working directory and puts it back on normal exit, on an
 * exception and after a change that failed. The fixture makes a fresh directory under /tmp and
 * notes where the process started; teardown goes back there before it removes anything.
 * Directories too deep for a path text are compared by device and inode. The last test uses
 * threads, because the working directory belongs to the whole process.
 */
#include "CurrentDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace EPXRemoteProxy {
namespace {

std::string Cwd() {
    // With a null buffer and size 0, getcwd allocates a text as long as needed, which must be
    // freed here. On failure the result is an empty string, and freeing null does nothing.
    char* path = ::getcwd(nullptr, 0);
    std::string text = path != nullptr ? path : "";
    std::free(path);
    return text;
}

// Identity of a directory, valid for paths of any length.
std::pair<dev_t, ino_t> Identity(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) return {0, 0};
    return {info.st_dev, info.st_ino};
}

class CurrentDirectorySwitch : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/epxcwdXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        scratch_ = pattern;
        start_ = Cwd();
    }
    void TearDown() override {
        // Going back comes first, so the process no longer stands in the tree being removed. A
        // directory that a test never made just makes its rmdir fail, which is ignored.
        ASSERT_EQ(::chdir(start_.c_str()), 0);
        ::rmdir((scratch_ + "/a").c_str());
        ::rmdir((scratch_ + "/b").c_str());
        ::rmdir(scratch_.c_str());
    }
    std::string Made(const char* name) {
        const std::string path = scratch_ + "/" + name;
        ::mkdir(path.c_str(), 0700);
        return path;
    }

    std::string scratch_;
    std::string start_;
};

TEST_F(CurrentDirectorySwitch, SwitchesForTheLifetimeAndBackAlsoWhenUnwinding) {
    const std::string target = Made("a");
    {
        ScopedCurrentDirectory scope(target);
        EXPECT_EQ(Cwd(), target);
        EXPECT_EQ(scope.PreviousDirectory(), start_);
    }
    EXPECT_EQ(Cwd(), start_);
    EXPECT_EQ(QueryCurrentDirectory(), start_);

    EXPECT_THROW(
        {
            ScopedCurrentDirectory scope(target);
            throw std::runtime_error("driver failed");
        },
        std::runtime_error);
    EXPECT_EQ(Cwd(), start_);

    bool ran = false;
    {
        // The constructor must not throw for a missing target: the body still runs, in the
        // starting directory.
        ScopedCurrentDirectory scope(scratch_ + "/missing");
        EXPECT_EQ(Cwd(), start_) << "a failed change leaves the directory as it was";
        ran = true;
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(Cwd(), start_);
}

// A directory far longer than any fixed buffer (and than PATH_MAX) is still
// the one the process returns to.
TEST_F(CurrentDirectorySwitch, AVeryLongCurrentDirectoryIsRestored) {
    const std::string component(200, 'd');
    ASSERT_EQ(::chdir(scratch_.c_str()), 0);
    int depth = 0;
    for (; depth < 25; ++depth) {
        ASSERT_EQ(::mkdir(component.c_str(), 0700), 0);
        // Each level is entered by its relative name, because the full path grows to 17 + 25 * 201
        // = 5042 characters, more than one call accepts.
        ASSERT_EQ(::chdir(component.c_str()), 0);
    }
    const auto deep = Identity(".");
    {
        ScopedCurrentDirectory scope(scratch_);
        EXPECT_EQ(Identity("."), Identity(scratch_.c_str()));
    }
    EXPECT_EQ(Identity("."), deep);

    // Also at a length that a path text still reaches: the text is kept whole.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(::chdir(".."), 0);
    // Five levels are left, so the path has 17 + 5 * 201 = 1022 characters.
    const std::string medium = Cwd();
    ASSERT_GT(medium.size(), 1000u);
    EXPECT_EQ(QueryCurrentDirectory(), medium);
    {
        ScopedCurrentDirectory scope("/");
        EXPECT_EQ(scope.PreviousDirectory(), medium);
    }
    EXPECT_EQ(Cwd(), medium);

    // Remove the tree from the inside out.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(::chdir(component.c_str()), 0);
    for (; depth > 0; --depth) {
        ASSERT_EQ(::chdir(".."), 0);
        ASSERT_EQ(::rmdir(component.c_str()), 0);
    }
}

TEST_F(CurrentDirectorySwitch, ConcurrentSwitchesTakeTurns) {
    const std::vector<std::string> targets = {Made("a"), Made("b")};
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            ScopedCurrentDirectory scope(targets[i % 2]);
            // Holding the scope for a while gives the other threads time to interfere: without
            // turns, Cwd() could return another thread's target.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen[i] = Cwd();
        });
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], targets[i % 2]);
    EXPECT_EQ(Cwd(), start_);
}

}  // namespace
}  // namespace EPXRemoteProxy
