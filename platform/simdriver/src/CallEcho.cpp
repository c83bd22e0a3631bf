/*
 * Builds a one-line text of a call's name and arguments, piece by piece. The constructor writes
 * the name and opening parenthesis, each Add puts a comma where needed and appends one rendered
 * argument, and the text so far lives in text_. The free Show functions turn whole records into
 * text, which a caller passes back in through the Shown wrapper. The code reads through the
 * caller's pointers, so null pointers are tested first, and strings, arrays and byte runs are cut
 * at fixed limits.
 */
#include "CallEcho.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace simdriver {

namespace {

// Bounds that keep an echo small whatever a caller passes.
constexpr size_t kMaxText = 512;
constexpr int32_t kMaxElements = 16;
constexpr int32_t kMaxRecords = 32;
// Counts bytes rather than characters, so a byte run shows at most 512 hexadecimal digits before
// the "...".
constexpr size_t kMaxBufferShown = 256;

std::string Hex64(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIX64, value);
    return text;
}

// A text that lies in a buffer of `size` bytes, up to its first zero byte.
std::string BoundedText(const char* buffer, int32_t size) {
    if (buffer == nullptr) return "null";
    // A negative size must not reach the cast, where it would become a huge limit; it counts as 0
    // and the text shows as "".
    size_t limit = size > 0 ? static_cast<size_t>(size) : 0;
    size_t length = 0;
    while (length < limit && buffer[length] != '\0') ++length;
    return "\"" + std::string(buffer, length) + "\"";
}

// An input array of `count` elements: [e0,e1,...], at most kMaxElements shown.
template <typename T, typename Render>
std::string ShowArray(const T* items, int32_t count, Render render) {
    if (items == nullptr) return "null";
    std::string text = "[";
    // Both bounds are needed: count may be smaller than the limit or negative, and a negative
    // count gives "[]". With 20 elements, 16 are shown and ",..." follows.
    for (int32_t i = 0; i < count && i < kMaxElements; ++i) text += (i ? "," : "") + render(items[i]);
    if (count > kMaxElements) text += ",...";
    return text + "]";
}

// The type decides which member of the value is read, so a new type needs its own case before its
// value can be shown. A type 2 record named numbers with id 12, count 1, size 2 and values 3 and 4
// gives {2,"numbers",12,1,2,3,4}.
std::string ShowConfigParam(const EPX_CONFIG_PARAM& p) {
    std::string text = "{" + std::to_string(p.type) + "," + QuotedText(p.name) + "," + std::to_string(p.id) + "," +
                       std::to_string(p.count) + "," + std::to_string(p.size) + ",";
    switch (p.type) {
    case 0: {
        text += ShowArray(p.value.texts, p.count, [](const char* t) { return QuotedText(t); }) + "," +
                std::to_string(p.extra.number);
        break;
    }
    case 1:
    case 6:
    case 9:
    case 10:
        // For these types a count of 1 means a zero-terminated text; with another count the value
        // is raw bytes whose length is in size.
        if (p.count == 1) {
            text += QuotedText(p.value.text);
        } else {
            text += p.value.buffer == nullptr
                        ? std::string("null")
                        : "x" + HexBytes(p.value.buffer, p.size > 0 ? static_cast<size_t>(p.size) : 0);
        }
        break;
    case 2:
        text += std::to_string(p.value.numbers[0]) + "," + std::to_string(p.value.numbers[1]);
        break;
    case 3:
        text += BoundedText(p.value.buffer, p.size);
        break;
    case 5:
    case 8:
        text += BoundedText(p.value.buffer, p.size) + "," + QuotedText(p.extra.text);
        break;
    default:
        // The value of an unknown type is not read, since nothing tells which member is valid.
        text += "?";
        break;
    }
    return text + "}";
}

}  // namespace

std::string QuotedText(const char* text) {
    if (text == nullptr) return "null";
    // Looking one character past the limit tells a text of exactly 512 characters, shown whole,
    // from a longer one, which is cut. At most 513 bytes are read.
    size_t length = strnlen(text, kMaxText + 1);
    if (length > kMaxText) return "\"" + std::string(text, kMaxText) + "...\"";
    return "\"" + std::string(text, length) + "\"";
}

std::string HexBytes(const void* bytes, size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count && i < kMaxBufferShown; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", p[i]);
        text += pair;
    }
    if (count > kMaxBufferShown) text += "...";
    return text;
}

CallEcho::CallEcho(const char* name) : text_(std::string(name) + "(") {}

void CallEcho::Separate() {
    if (!first_) text_ += ",";
    first_ = false;
}

void CallEcho::Add(int32_t value) {
    Separate();
    text_ += std::to_string(value);
}

void CallEcho::Add(uint32_t value) {
    Separate();
    text_ += std::to_string(value);
}

void CallEcho::Add(uint64_t value) {
    Separate();
    text_ += Hex64(value);
}

void CallEcho::Add(EPX_CODE value) {
    Separate();
    char text[16];
    // Fixed at eight digits, so a code of 5 appears as 0x00000005.
    std::snprintf(text, sizeof text, "0x%08" PRIX32, static_cast<uint32_t>(value));
    text_ += text;
}

void CallEcho::Add(const char* text) {
    Separate();
    text_ += QuotedText(text);
}

void CallEcho::Add(const Out& out) {
    Separate();
    // What the pointer leads to is not read, because the call has yet to write it.
    text_ += out.pointer != nullptr ? "out" : "null";
}

void CallEcho::Add(const Words& words) {
    Separate();
    text_ += ShowArray(words.words, words.count, [](int32_t w) { return std::to_string(w); });
}

void CallEcho::Add(const InWord& word) {
    Separate();
    if (word.word == nullptr) {
        text_ += "null";
    } else if (word.isSigned) {
        // The flag matters for the top bit: the same 32 bits show as [-1] here and as [4294967295]
        // below.
        text_ += "[" + std::to_string(*static_cast<const int32_t*>(word.word)) + "]";
    } else {
        text_ += "[" + std::to_string(*static_cast<const uint32_t*>(word.word)) + "]";
    }
}

void CallEcho::Add(const TextList& list) {
    Separate();
    text_ += ShowArray(list.texts, list.count, [](const char* t) { return QuotedText(t); });
}

void CallEcho::Add(const Shown& shown) {
    Separate();
    text_ += shown.text;
}

std::string ShowConfigList(ConfigParamList* const* list) {
    if (list == nullptr) return "null";
    // Three kinds of absence stay distinct: no pointer gives "null", a pointer to no list gives
    // "{nolist}", and a list of 2 without records gives "{2:[null]}".
    if (*list == nullptr) return "{nolist}";
    const ConfigParamList& l = **list;
    std::string text = "{" + std::to_string(l.count) + ":[";
    if (l.params == nullptr) {
        text += "null";
    } else {
        for (int32_t i = 0; i < l.count && i < kMaxRecords; ++i) text += (i ? "," : "") + ShowConfigParam(l.params[i]);
        if (l.count > kMaxRecords) text += ",...";
    }
    return text + "]}";
}

std::string ShowInitExOptions(const InitExOptions* options) {
    if (options == nullptr) return "null";
    // The fields a caller sets, then the offsets of any other field that is not 0.
    std::string text = "{" + std::to_string(options->version) + "," + std::to_string(options->size) + "," +
                       QuotedText(options->text) + "," + QuotedText(options->text2);
    // Read through the bytes themselves: a copy of the record need not copy its padding.
    unsigned char bytes[sizeof *options];
    std::memcpy(bytes, options, sizeof bytes);
    // The fields already shown are blanked in the copy, eight bytes from each offset, so that the
    // scan below reports what is left.
    std::memset(bytes + offsetof(InitExOptions, version), 0, 8);
    std::memset(bytes + offsetof(InitExOptions, text), 0, 8);
    std::memset(bytes + offsetof(InitExOptions, text2), 0, 8);
    std::string nonZero;
    for (size_t offset = 0; offset < sizeof bytes; offset += 4) {
        uint32_t word;
        std::memcpy(&word, bytes + offset, 4);
        // Offsets are in bytes and separated by spaces: non-zero words at 24 and 32 end the text
        // with ",nonzero@24 32}".
        if (word != 0) nonZero += (nonZero.empty() ? "" : " ") + std::to_string(offset);
    }
    text += nonZero.empty() ? ",zero" : ",nonzero@" + nonZero;
    return text + "}";
}

std::string ShowRunExOptions(const RunExOptions* options) {
    if (options == nullptr) return "null";
    return "{" + std::to_string(options->values[0]) + "," + std::to_string(options->values[1]) + "," +
           std::to_string(options->values[2]) + "}";
}

std::string ShowDspEvent2Info(const DspEvent2Info* info) {
    if (info == nullptr) return "null";
    return "{" + std::to_string(info->value) + "," + QuotedText(info->text) + "}";
}

std::string ShowExecPacketInfo(const ExecPacketInfo* info) {
    if (info == nullptr) return "null";
    return "{" + std::to_string(info->count) + "," + (info->entries != nullptr ? "block" : "null") + "}";
}

std::string ShowSymbolInfo(const SymbolInfo* info) {
    if (info == nullptr) return "null";
    return "x" + HexBytes(info->bytes, sizeof info->bytes);
}

}  // namespace simdriver
