/*
 * Feeds ConsoleLines partial writes under two thread ids and compares the emitted pieces with a
 * table.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ConsoleLines.h"

namespace {

struct Write {
    int writer;  // an index into the writer ids below; -1 ends the lines
    const char* text;
};

struct Case {
    const char* name;
    std::vector<Write> writes;
    std::vector<std::string> emitted;
};

}  // namespace

TEST(ConsoleLines, EmitsWholeLinesPerWriter)
{
    const Case cases[] = {
        {"whole lines at once", {{0, "a\nb\n"}}, {"a\nb\n"}},
        {"a line in parts", {{0, "a"}, {0, "b"}, {0, "\nc"}, {0, "\n"}}, {"ab\n", "c\n"}},
        {"two writers, each line whole", {{0, "a1"}, {1, "b1"}, {0, "a2\n"}, {1, "\n"}}, {"a1a2\n", "b1\n"}},
        {"an unfinished line is ended", {{0, "a\nrest"}, {1, "more"}, {-1, ""}, {0, "next\n"}},
         {"a\n", "rest\n", "more\n", "next\n"}},
        {"empty writes", {{0, ""}, {-1, ""}, {0, "\n"}}, {"\n"}},
        {"text after the last line end is kept", {{0, "x\ny\nz"}, {0, "\n"}}, {"x\ny\n", "z\n"}},
    };
    // Two distinct thread ids, the first ordered before the second.
    std::thread::id ids[2];
    // The helper ran while this thread was alive, so the two ids differ although the helper has
    // already ended.
    std::thread([&] { ids[0] = std::this_thread::get_id(); }).join();
    ids[1] = std::this_thread::get_id();
    // After the swap index 0 is the smaller id whichever one the system handed out, so the
    // expected "rest" before "more" does not hang on chance.
    if (ids[1] < ids[0])
        std::swap(ids[0], ids[1]);
    for (const Case& c : cases) {
        std::vector<std::string> emitted;
        // The view is copied into a string at once, so the comparison does not depend on how long
        // its text lives.
        ConsoleLines lines([&](std::string_view text) { emitted.emplace_back(text); });
        for (const Write& w : c.writes) {
            if (w.writer < 0)
                lines.end_lines();
            else
                lines.write(ids[w.writer], w.text);
        }
        EXPECT_EQ(emitted, c.emitted) << c.name;
    }
}
