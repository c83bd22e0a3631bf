/*
 * Tests the logger end to end by reading back the file it writes. All tests share one process-wide
 * logger, so the fixture empties the file and resets both switches before each of them. The tests
 * then log through the factory, steer it with the C switches and check what ReadLines returns.
 */
#include "Logging/Logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The logger reads its settings once, when it is first used: this test
// program points it at a file before that happens.
std::string LogPath() {
    // The lambda runs on the first call only; later calls just return the path. Naming a file
    // would switch logging on by default, so YV_LOGGER_ENABLE is set to 0 to start with it off.
    // The process id keeps parallel runs apart.
    static const std::string path = [] {
        std::string p = testing::TempDir() + "yv_logger_test_" + std::to_string(::getpid()) + ".log";
        std::remove(p.c_str());
        ::setenv("YV_LOGGER_FILE", p.c_str(), 1);
        ::setenv("YV_LOGGER_ENABLE", "0", 1);
        return p;
    }();
    return path;
}

// A file that can't be opened reads as no lines, and getline strips the newline that the sink
// added.
std::vector<std::string> ReadLines() {
    std::ifstream in(LogPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class NamedContext : public Logging::ILoggerContext {
public:
    const char* GetName() const override { return "reader"; }
};

class LoggerTest : public testing::Test {
protected:
    void SetUp() override {
        // Must precede the yv_ calls below, since the first of them builds the logger from the
        // environment. Emptying the file while the logger has it open works because the sink opens
        // it with O_APPEND: the next write lands at the new end, not at the old offset.
        LogPath();
        ::truncate(LogPath().c_str(), 0);
        yv_logger_set_enabled(0);
        yv_logger_set_params_traced(0);
    }
    void TearDown() override { yv_logger_set_enabled(0); }
};

TEST_F(LoggerTest, OffByDefaultWritesNothing) {
    ASSERT_FALSE(Logging::LoggerFactory::IsCurrentInstanceEnabled());
    ASSERT_FALSE(Logging::LoggerFactory::LoggerConfigurator()->AreParametersTraced());
    // A caller that ignores the gate still reaches a real logger; the gate is
    // what callers ask, the logger itself does not filter.
    EXPECT_NE(Logging::LoggerFactory::Instance(), nullptr);
    EXPECT_TRUE(ReadLines().empty());
}

TEST_F(LoggerTest, LinesCarryContextTagValuesAndText) {
    yv_logger_set_enabled(1);
    ASSERT_TRUE(Logging::LoggerFactory::IsCurrentInstanceEnabled());
    NamedContext context;
    auto* logger = Logging::LoggerFactory::Instance();
    logger->LogFormatted(nullptr, 0, 3, 5, "Exception: %s", "bind: Address already in use");
    logger->LogFormatted(&context, 24, 4, 1, "version %u", 7u);
    // In a format string this percent sign would begin a conversion; LogText has to leave it
    // alone.
    logger->LogText(nullptr, 0, 3, 2, "EPX_READMEM( 100% )");
    logger->LogFormatted(nullptr, 28, 3, 3, "dlerror() = %s", static_cast<const char*>(nullptr));
    std::vector<std::string> expected = {
        "ctx=- tag=0 a=3 b=5 | Exception: bind: Address already in use",
        "ctx=reader tag=24 a=4 b=1 | version 7",
        "ctx=- tag=0 a=3 b=2 | EPX_READMEM( 100% )",
        "ctx=- tag=28 a=3 b=3 | dlerror() = (null)",
    };
    EXPECT_EQ(ReadLines(), expected);
}

TEST_F(LoggerTest, ParameterTracingSwitch) {
    yv_logger_set_params_traced(1);
    EXPECT_TRUE(Logging::LoggerFactory::LoggerConfigurator()->AreParametersTraced());
    yv_logger_set_params_traced(0);
    EXPECT_FALSE(Logging::LoggerFactory::LoggerConfigurator()->AreParametersTraced());
}

TEST_F(LoggerTest, ConcurrentWritersProduceWholeLines) {
    yv_logger_set_enabled(1);
    constexpr int kThreads = 16;
    constexpr int kLines = 500;
    // At 300 characters the padding exceeds the 128-byte stack buffer used in formatting, so the
    // second, larger pass also runs on many threads at once.
    const std::string padding(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run; padding can be a
        // reference because the threads are joined before it goes away.
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kLines; ++i)
                Logging::LoggerFactory::Instance()->LogFormatted(nullptr, t, i, 0, "%s#%d#%d", padding.c_str(), t, i);
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<std::string> lines = ReadLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        // sscanf counts just the two numbers and does not show whether the text after them
        // matched. The comparison below therefore rebuilds the whole line from t and i, which
        // exposes mixed or cut lines.
        ASSERT_EQ(std::sscanf(line.c_str(), "ctx=- tag=%d a=%d b=0 | ", &t, &i), 2) << line;
        EXPECT_EQ(line, "ctx=- tag=" + std::to_string(t) + " a=" + std::to_string(i) + " b=0 | " + padding +
                            "#" + std::to_string(t) + "#" + std::to_string(i));
        seen.insert(line);
    }
    // Tag and a together identify a line, so a set as large as the list of 8000 means that none
    // was written twice.
    EXPECT_EQ(seen.size(), lines.size());
}

}  // namespace
