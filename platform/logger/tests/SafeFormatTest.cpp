/*
 * Compares SafeFormat with the C library's vsnprintf on ordinary conversions, and with literal
 * text where the result is fixed or differs on purpose. Format and Reference turn an argument list
 * into a string, so an agreement case is the same call written twice.
 */
#include "SafeFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Logging::SafeFormat(format, args);
    va_end(args);
    return text;
}

// Holds at most 511 characters, so cases compared through it must stay shorter.
std::string Reference(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

TEST(SafeFormat, AgreesWithPrintfOnOrdinaryConversions) {
    const void* p = reinterpret_cast<const void*>(0x1234);
    EXPECT_EQ(Format("%d|%5d|%-5d|%+d|%05d", -7, 42, 42, 3, 9),
              Reference("%d|%5d|%-5d|%+d|%05d", -7, 42, 42, 3, 9));
    EXPECT_EQ(Format("%u %x %X %#x %o", 4000000000u, 0xabcu, 0xabcu, 255u, 8u),
              Reference("%u %x %X %#x %o", 4000000000u, 0xabcu, 0xabcu, 255u, 8u));
    EXPECT_EQ(Format("%lld %llu %llx %ld %zu", LLONG_MIN, ULLONG_MAX, 0x1122334455667788ull, -5L,
                     static_cast<size_t>(77)),
              Reference("%lld %llu %llx %ld %zu", LLONG_MIN, ULLONG_MAX, 0x1122334455667788ull, -5L,
                        static_cast<size_t>(77)));
    // 300 and 70000 don't fit the usual 8-bit char and 16-bit short; both sides must narrow them
    // alike, to 44 and 4464.
    EXPECT_EQ(Format("%hhu %hd %c", 300, 70000, 'z'), Reference("%hhu %hd %c", 300, 70000, 'z'));
    EXPECT_EQ(Format("%.3f %e %g", 3.14159, 1e10, 0.5), Reference("%.3f %e %g", 3.14159, 1e10, 0.5));
    EXPECT_EQ(Format("%p %p", p, static_cast<void*>(nullptr)),
              Reference("%p %p", p, static_cast<void*>(nullptr)));
    // Each star takes its int before the value it belongs to. Reading them out of order would
    // shift the later arguments; the expected text is "    12|ab|x   |".
    EXPECT_EQ(Format("%*d|%.*s|%-*s|", 6, 12, 2, "abcdef", 4, "x"),
              Reference("%*d|%.*s|%-*s|", 6, 12, 2, "abcdef", 4, "x"));
    EXPECT_EQ(Format("100%% sure"), "100% sure");
}

TEST(SafeFormat, NullStringIsWrittenAsNull) {
    EXPECT_EQ(Format("dlerror() = %s", static_cast<const char*>(nullptr)), "dlerror() = (null)");
    // "(null)" has six characters, so a width of eight puts two spaces before it.
    EXPECT_EQ(Format("[%8s]", static_cast<const char*>(nullptr)), "[  (null)]");
    EXPECT_EQ(Format("%s and %s", "one", static_cast<const char*>(nullptr)), "one and (null)");
}

TEST(SafeFormat, OddFormatsAreCopiedNotInterpreted) {
    // No arguments follow these formats, so the code must not read one either.
    EXPECT_EQ(Format("tail %"), "tail %");
    EXPECT_EQ(Format("bad %k here"), "bad %k here");
    EXPECT_EQ(Format("%n"), "%n");
}

TEST(SafeFormat, LongTextsAreNotCut) {
    std::string big(5000, 'q');
    EXPECT_EQ(Format("<%s>", big.c_str()), "<" + big + ">");
}

}  // namespace
