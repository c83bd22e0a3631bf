/*
 * Walks a printf format once, copying plain text and rebuilding each conversion as a spec string
 * of its own, which snprintf formats with a single value. Arguments come from one list in the
 * order width, precision, value, so each type read must match what the caller passed, or later
 * reads go astray. The helpers take the list and the text pointer by reference, so that their
 * progress carries back to the main loop.
 */
#include "SafeFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace Logging {
namespace {

enum class Length { None, hh, h, l, ll, j, z, t, L };

struct LengthWord {
    const char* text;
    Length length;
};

// Longest first, so "hh" and "ll" win over "h" and "l".
constexpr LengthWord kLengthWords[] = {
    {"hh", Length::hh}, {"ll", Length::ll}, {"h", Length::h}, {"l", Length::l},
    {"j", Length::j},   {"z", Length::z},   {"t", Length::t}, {"L", Length::L},
};

// Appends one conversion, formatted by the C library from its own spec text.
template <typename T>
void AppendOne(std::string& out, const std::string& spec, T value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    // snprintf returns the full length even when it cuts the output. Up to 127 characters fit in
    // small beside the terminator; from 128 on, the value is formatted again into a string of n +
    // 1 bytes.
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&big[0], big.size(), spec.c_str(), value);
    out.append(big.data(), static_cast<size_t>(n));
}

void AppendSigned(std::string& out, const std::string& spec, Length len, va_list& args) {
    switch (len) {
    case Length::l: AppendOne(out, spec, va_arg(args, long)); break;
    case Length::ll: AppendOne(out, spec, va_arg(args, long long)); break;
    case Length::j: AppendOne(out, spec, va_arg(args, intmax_t)); break;
    case Length::z:
    case Length::t: AppendOne(out, spec, va_arg(args, ptrdiff_t)); break;
    // char and short are promoted to int when passed through an ellipsis, so hh and h are read
    // here as int. The modifier kept in spec then narrows the value: 70000 with "%hd" prints 4464
    // where short has 16 bits.
    default: AppendOne(out, spec, va_arg(args, int)); break;
    }
}

void AppendUnsigned(std::string& out, const std::string& spec, Length len, va_list& args) {
    switch (len) {
    case Length::l: AppendOne(out, spec, va_arg(args, unsigned long)); break;
    case Length::ll: AppendOne(out, spec, va_arg(args, unsigned long long)); break;
    case Length::j: AppendOne(out, spec, va_arg(args, uintmax_t)); break;
    case Length::z:
    case Length::t: AppendOne(out, spec, va_arg(args, size_t)); break;
    default: AppendOne(out, spec, va_arg(args, unsigned int)); break;
    }
}

// Reads a width or precision: digits, or '*' taken from the arguments.
void ReadCount(const char*& p, std::string& spec, va_list& args) {
    // The star is replaced by its number: "%*d" with 6 and 12 becomes "%6d" and prints 12 behind
    // four spaces. When there is neither star nor digit, spec and p stay as they were, so an
    // absent width needs no special case.
    if (*p == '*') {
        spec += std::to_string(va_arg(args, int));
        ++p;
        return;
    }
    while (*p >= '0' && *p <= '9') spec.push_back(*p++);
}

Length ReadLength(const char*& p, std::string& spec) {
    for (const LengthWord& word : kLengthWords) {
        size_t n = std::strlen(word.text);
        if (std::strncmp(p, word.text, n) == 0) {
            spec.append(word.text, n);
            p += n;
            return word.length;
        }
    }
    return Length::None;
}

}  // namespace

std::string SafeFormat(const char* format, va_list input) {
    if (format == nullptr) return "(null)";
    std::string out;
    va_list args;
    // Besides leaving the caller's list alone, the copy is a true local va_list. Where va_list is
    // an array type, the parameter has decayed to a pointer and could not bind to the helpers'
    // va_list& parameters.
    va_copy(args, input);
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out.push_back('%');
            ++p;
            continue;
        }
        // The spec is rebuilt with '*' counts already taken from the
        // arguments, so each single-value snprintf call is well formed.
        std::string spec = "%";
        while (*p != '\0' && std::strchr("-+ #0'", *p) != nullptr) spec.push_back(*p++);
        ReadCount(p, spec, args);
        if (*p == '.') {
            spec.push_back(*p++);
            ReadCount(p, spec, args);
        }
        const Length len = ReadLength(p, spec);
        const char conv = *p;
        // The format ended inside a conversion, as in "tail %". The unfinished text is copied from
        // its percent sign on, and the loop must stop here because stepping past the terminator
        // would leave the string.
        if (conv == '\0') {
            out.append(start);
            break;
        }
        ++p;
        spec.push_back(conv);
        switch (conv) {
        case 'd': case 'i':
            AppendSigned(out, spec, len, args);
            break;
        case 'u': case 'o': case 'x': case 'X':
            AppendUnsigned(out, spec, len, args);
            break;
        case 'c':
            AppendOne(out, spec, va_arg(args, int));
            break;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            if (len == Length::L) AppendOne(out, spec, va_arg(args, long double));
            else AppendOne(out, spec, va_arg(args, double));
            break;
        case 'p':
            AppendOne(out, spec, va_arg(args, void*));
            break;
        case 's':
            if (len == Length::l) {
                const wchar_t* ws = va_arg(args, const wchar_t*);
                // For a null wide string the trailing "ls" gives way to "s", so "%8ls" becomes
                // "%8s" and the narrow replacement text keeps the requested width.
                if (ws != nullptr) AppendOne(out, spec, ws);
                else AppendOne(out, spec.substr(0, spec.size() - 2) + "s", "(null)");
            } else {
                const char* s = va_arg(args, const char*);
                // The replacement passes through the same spec, so width and precision apply to it
                // too: "%.3s" with null prints "(nu".
                AppendOne(out, spec, s != nullptr ? s : "(null)");
            }
            break;
        default:
            // Copies the original characters from the percent sign through the conversion letter,
            // without reading a value. For "%n" this means that nothing is stored through the
            // caller's pointer.
            out.append(start, static_cast<size_t>(p - start));
            break;
        }
    }
    va_end(args);
    return out;
}

}  // namespace Logging
