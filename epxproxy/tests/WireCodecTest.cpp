// Golden bytes of every field form, and the decoder's bounds.
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConfigParamKind.h"
#include "ReplyEncoder.h"
#include "RequestDecoder.h"
#include "WireBytes.h"
#include "WireLimits.h"

using namespace EPXRemoteProxy;

namespace {

// Drops the first four bytes, the length slot, so that expected bytes can be written without it.
std::string Payload(const ReplyEncoder& encoder) {
    const std::vector<char> bytes = encoder.Bytes();
    return std::string(bytes.begin() + 4, bytes.end());
}

// The record's pointer fields are not const, so literals need the cast. Nothing may write through
// the pointers it gives.
char* Text(const char* literal) { return const_cast<char*>(literal); }

EPX_CONFIG_PARAM Param(int32_t type, const char* name, int32_t id, int32_t count, int32_t size) {
    EPX_CONFIG_PARAM param;
    // Clears the value and extra slots too, so a test sets just the ones it needs and the rest
    // compare as zero.
    std::memset(&param, 0, sizeof param);
    param.type = type;
    param.name = Text(name);
    param.id = id;
    param.count = count;
    param.size = size;
    return param;
}

// One record of every supported type, with its wire form.
struct EveryTypeList {
    // The first record points at this array and list points into params, so the object must stay
    // in place: a copy's list would still point into the original.
    const char* texts[2] = {"a", "bc"};
    std::vector<EPX_CONFIG_PARAM> params;
    ConfigParamList list{};
    WireBytes wire;

    EveryTypeList() {
        // For type 0 the count is the number of texts, here 2, and the extra number travels in the
        // record image.
        params.push_back(Param(0, "list", 7, 2, 0));
        params.back().value.texts = texts;
        params.back().extra.number = 9;
        params.push_back(Param(1, "n1", 1, 1, 0));
        params.back().value.text = "t1";
        // With a count other than 1 a type-1 record holds a buffer of size bytes instead of a
        // text; compare the record before it, whose count is 1.
        params.push_back(Param(1, "n2", 2, 2, 3));
        params.back().value.buffer = Text("xyz");
        params.push_back(Param(2, "n3", 3, 10, 11));
        params.back().value.numbers[0] = 12;
        params.back().value.numbers[1] = -13;
        // A null buffer is sent as a present byte of 0 with no bytes after it, although the size
        // says 4.
        params.push_back(Param(3, "n4", 4, 5, 4));  // buffer absent
        params.push_back(Param(5, "n5", 5, 0, 2));
        // Size 2 takes in the literal's terminating zero, so the wire carries 70 00. The extra
        // text follows the buffer.
        params.back().value.buffer = Text("p");
        params.back().extra.text = "e5";
        params.push_back(Param(8, "", 6, 0, 0));
        // A buffer of size 0 that is not null still counts as present: its present byte is 1 and
        // no bytes follow.
        params.back().value.buffer = Text("");
        params.back().extra.text = "e8";
        params.push_back(Param(10, "n7", 8, 1, 0));
        params.back().value.text = "ten";
        params.push_back(Param(6, "n8", 9, 3, 1));
        params.back().value.buffer = Text("q");
        params.push_back(Param(9, "n9", 10, 1, 0));
        params.back().value.text = "nine";
        // Count and pointer are taken after the last push_back, because growth of the vector may
        // move the records.
        list.count = static_cast<int32_t>(params.size());
        list.params = params.data();

        // The list opens with its count, 12 zero bytes and a present byte. All ten 48-byte images
        // come next, then the variable parts in the same order: a name, followed by whatever the
        // record's type adds. Pointer slots inside the images are zero.
        wire.i32(10).zeros(12).u8(1)
            .record(0, 7, 2, 0, 0, 0, 9).record(1, 1, 1, 0).record(1, 2, 2, 3).record(2, 3, 10, 11, 12, -13)
            .record(3, 4, 5, 4).record(5, 5, 0, 2).record(8, 6, 0, 0).record(10, 8, 1, 0)
            .record(6, 9, 3, 1).record(9, 10, 1, 0)
            .str("list").u8(1).u8(1).zeros(16).str("a").str("bc")
            .str("n1").str("t1")
            .str("n2").u8(1).raw("xyz")
            .str("n3")
            .str("n4").u8(0)
            .str("n5").u8(1).raw(std::string("p\0", 2)).str("e5")
            .str("").u8(1).str("e8")
            .str("n7").str("ten")
            .str("n8").u8(1).raw("q")
            .str("n9").str("nine");
    }
};

// A decoded record as text, with the value read the way its type says.
std::string Describe(const EPX_CONFIG_PARAM& p) {
    std::string out = std::to_string(p.type) + " " + p.name + " id=" + std::to_string(p.id) +
                      " count=" + std::to_string(p.count) + " size=" + std::to_string(p.size);
    const ConfigValueKind kind = KindOfConfigType(p.type);
    switch (kind) {
    case ConfigValueKind::TextList:
        out += " texts=";
        // An absent text array decodes to a null pointer, so the pointer is tested before the
        // count is used.
        for (int i = 0; p.value.texts && i < p.count; ++i) out += std::string(p.value.texts[i]) + ";";
        return out + " extra=" + std::to_string(p.extra.number);
    case ConfigValueKind::FourNumbers:
        out += " numbers=" + std::to_string(p.value.numbers[0]) + "," + std::to_string(p.value.numbers[1]);
        return out + " extra=" + std::to_string(p.extra.number);
    case ConfigValueKind::TextOrBuffer:
    case ConfigValueKind::Buffer:
    case ConfigValueKind::BufferAndText:
        // A count of 1 selects the text form for this kind alone; for the two other buffer kinds
        // the count does not change the form. Reading the wrong member of the value would treat
        // buffer bytes as a terminated string.
        if (p.count == 1 && kind == ConfigValueKind::TextOrBuffer)
            out += std::string(" text=") + p.value.text;
        else if (p.value.buffer == nullptr)
            out += " value=null";
        else
            out += " buffer=" + Hex(std::string(p.value.buffer, p.size));
        // Here extra holds a text pointer; the other supported kinds hold a number there.
        if (kind == ConfigValueKind::BufferAndText) return out + " extra=" + p.extra.text;
        return out + " extra=" + std::to_string(p.extra.number);
    case ConfigValueKind::Unsupported:
        break;
    }
    return out + " unsupported";
}

template <typename Fn>
std::string ThrownText(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    // A text of its own makes a missing exception show up as a plain mismatch in the caller's
    // comparison.
    return "(nothing thrown)";
}

}  // namespace

TEST(ReplyEncoder, FieldEncodings) {
    const int32_t words[] = {1, -2};
    const uint32_t pair[] = {0x11223344, 0xAABBCCDD};
    const char* two[] = {"a", "b"};
    const char* withNull[] = {"a", nullptr};
    struct Case {
        const char* what;
        std::function<void(ReplyEncoder&)> put;
        WireBytes expected;
    };
    // Counts of zero or less leave just the present byte, and string arrays add a second byte of
    // 0. A filled string array has both bytes 1, then 8 zero bytes of room per string (16 for
    // two), then the strings, with a null element sent as an empty one. PutPairArray counts pairs,
    // so a count of 1 writes two 32-bit words.
    const Case cases[] = {
        {"nothing", [](ReplyEncoder&) {}, WireBytes()},
        {"empty string", [](ReplyEncoder& e) { e.PutString(""); }, WireBytes().u8(0)},
        {"null string", [](ReplyEncoder& e) { e.PutString(nullptr); }, WireBytes().u8(0)},
        {"string", [](ReplyEncoder& e) { e.PutString("ab"); }, WireBytes().u8('a').u8('b').u8(0)},
        {"int32 -1", [](ReplyEncoder& e) { e.PutInt32(-1); }, WireBytes().u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF)},
        {"uint32", [](ReplyEncoder& e) { e.PutUInt32(0x01020304); }, WireBytes().u8(4).u8(3).u8(2).u8(1)},
        {"byte", [](ReplyEncoder& e) { e.PutByte(0x7F); }, WireBytes().u8(0x7F)},
        {"8 raw bytes", [](ReplyEncoder& e) { uint64_t h = 0x5EED000000000001; e.PutBytes(&h, 8); },
         WireBytes().u64(0x5EED000000000001)},
        {"null buffer", [](ReplyEncoder& e) { e.PutBuffer(nullptr, 5); }, WireBytes().u8(0)},
        {"buffer of 0", [](ReplyEncoder& e) { e.PutBuffer("x", 0); }, WireBytes().u8(1)},
        {"buffer of -3", [](ReplyEncoder& e) { e.PutBuffer("x", -3); }, WireBytes().u8(1)},
        {"buffer", [](ReplyEncoder& e) { e.PutBuffer("xyz", 3); }, WireBytes().u8(1).raw("xyz")},
        {"null int array", [](ReplyEncoder& e) { e.PutInt32Array(nullptr, 3); }, WireBytes().u8(0)},
        {"int array of 0", [&](ReplyEncoder& e) { e.PutInt32Array(words, 0); }, WireBytes().u8(1)},
        {"int array", [&](ReplyEncoder& e) { e.PutInt32Array(words, 2); }, WireBytes().u8(1).i32(1).i32(-2)},
        {"null pair array", [](ReplyEncoder& e) { e.PutPairArray(nullptr, 2); }, WireBytes().u8(0)},
        {"pair array", [&](ReplyEncoder& e) { e.PutPairArray(pair, 1); }, WireBytes().u8(1).u32(0x11223344).u32(0xAABBCCDD)},
        {"null string array", [](ReplyEncoder& e) { e.PutStringArray(nullptr, 2); }, WireBytes().u8(0)},
        {"string array of 0", [&](ReplyEncoder& e) { e.PutStringArray(two, 0); }, WireBytes().u8(1).u8(0)},
        {"string array of -1", [&](ReplyEncoder& e) { e.PutStringArray(two, -1); }, WireBytes().u8(1).u8(0)},
        {"string array a b", [&](ReplyEncoder& e) { e.PutStringArray(two, 2); },
         WireBytes().u8(1).u8(1).zeros(16).u8(0x61).u8(0).u8(0x62).u8(0)},
        {"string array with a null element", [&](ReplyEncoder& e) { e.PutStringArray(withNull, 2); },
         WireBytes().u8(1).u8(1).zeros(16).str("a").str("")},
        {"fields back to back", [](ReplyEncoder& e) { e.PutByte(1); e.PutInt32(2); e.PutString("z"); },
         WireBytes().u8(1).i32(2).str("z")},
    };
    for (const Case& c : cases) {
        // A fresh encoder for each case keeps the bytes of one from showing up in the next.
        ReplyEncoder encoder;
        c.put(encoder);
        EXPECT_EQ(Hex(Payload(encoder)), Hex(c.expected)) << c.what;
        EXPECT_EQ(Hex(std::string(encoder.Bytes().data(), 4)), "00 00 00 00")
            << c.what << ": the length slot is filled only when the reply is sent";
    }
}

TEST(ReplyEncoder, ReservedArraysStandWhereTheyArePut) {
    ReplyEncoder encoder;
    // Room is reserved before its place in the reply is known, so that a call can fill it
    // directly; PutReservedArray later decides where it stands.
    auto* words = static_cast<int32_t*>(encoder.ReserveArray(2, sizeof(int32_t)));
    auto* statuses = static_cast<MemoryStatus*>(encoder.ReserveArray(1, sizeof(MemoryStatus)));
    // Reserving the int32_t array first must not leave the next array misaligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(statuses) % alignof(uint64_t), 0u);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(statuses[0].status, 0u);
    EXPECT_EQ(statuses[0].detail, 0);
    encoder.PutUInt32(0xAABBCCDD);
    words[0] = 7;  // written in place, before and after the room is put
    encoder.PutReservedArray(words);
    // This write comes after the array was put, so the encoder must read the room when the bytes
    // are collected and not copy it in PutReservedArray.
    words[1] = -1;
    encoder.PutByte(5);
    statuses[0] = MemoryStatus{1, -2};
    encoder.PutReservedArray(statuses);
    // A null array is encoded as a present byte of 0, as in the other array forms.
    encoder.PutReservedArray(nullptr);
    encoder.PutInt32(9);
    const WireBytes expected =
        WireBytes().u32(0xAABBCCDD).u8(1).i32(7).i32(-1).u8(5).u8(1).u32(1).i32(-2).u8(0).i32(9);
    EXPECT_EQ(Hex(Payload(encoder)), Hex(expected.str()));
    // The size leaves out the length slot: 4 + (1 + 8) + 1 + (1 + 8) + 1 + 4 = 28 bytes.
    EXPECT_EQ(encoder.PayloadSize(), expected.size());
}

TEST(ReplyEncoder, RoomThatIsNeverPutIsNoPartOfTheReply) {
    // A driver call that fails after its out array was reserved: the error
    // text follows what was appended before, and nothing of the array.
    ReplyEncoder encoder;
    encoder.PutByte(3);
    static_cast<int32_t*>(encoder.ReserveArray(4, sizeof(int32_t)))[0] = 1;
    encoder.PutString("failed");
    EXPECT_EQ(Hex(Payload(encoder)), Hex(WireBytes().u8(3).str("failed").str()));
    // An address that did not come from ReserveArray is refused, since the encoder has no size for
    // it.
    EXPECT_THROW(encoder.PutReservedArray(&encoder), std::logic_error);
}

TEST(ReplyEncoder, ConfigListForms) {
    {
        ReplyEncoder encoder;
        encoder.PutConfigParams(nullptr);
        // A null list is a count of -1 and nothing else, which keeps it distinct from the empty
        // list below.
        EXPECT_EQ(Hex(Payload(encoder)), "FF FF FF FF");
    }
    {
        ConfigParamList empty{};
        ReplyEncoder encoder;
        encoder.PutConfigParams(&empty);
        // The empty list is 17 bytes: a count of 0, 12 zero bytes and a present byte of 0.
        EXPECT_EQ(Hex(Payload(encoder)), Hex(WireBytes().zeros(16).u8(0)));
    }
    {
        // A type-2 record has no value part after its name; fields its type
        // does not use (extra here) never reach the wire.
        EPX_CONFIG_PARAM numbers = Param(2, "n", 3, 10, 11);
        numbers.value.numbers[0] = 12;
        numbers.value.numbers[1] = 13;
        numbers.extra.number = 99;
        ConfigParamList list{};
        list.count = 1;
        list.params = &numbers;
        ReplyEncoder encoder;
        encoder.PutConfigParams(&list);
        EXPECT_EQ(Hex(Payload(encoder)), Hex(WireBytes().i32(1).zeros(12).u8(1).record(2, 3, 10, 11, 12, 13).str("n")));
    }
    {
        EveryTypeList every;
        ReplyEncoder encoder;
        encoder.PutConfigParams(&every.list);
        // The records in memory hold real pointers, yet the expected images have zeros in those
        // slots, so an address that leaked into the reply would fail here.
        EXPECT_EQ(Hex(Payload(encoder)), Hex(every.wire));
    }
}

TEST(ReplyEncoder, RefusesListsItCannotEncodeBeforeAppendingAnything) {
    // The valid record comes first, so an encoder that checked types while writing would already
    // have appended something when it reached the bad one.
    EPX_CONFIG_PARAM good = Param(2, "g", 0, 0, 0);
    struct Case {
        int32_t count;
        int32_t badType;  // type of the second record; 2 keeps it supported
        bool nullParams;
        const char* text;
    };
    // The order of the checks shows in the texts: a count of -5 with null records reports the
    // count, not the missing records. A count of 3 is paired with null records, so the two-element
    // array below is not read past its end.
    const Case cases[] = {
        {-1, 2, false, "vector::reserve"},
        {-5, 2, true, "vector::reserve"},
        {2, 4, false, "Unsupported EPX_CONFIG_PARAM field type"},
        {2, 7, false, "Unsupported EPX_CONFIG_PARAM field type"},
        {2, 11, false, "Unsupported EPX_CONFIG_PARAM field type"},
        {2, -1, false, "Unsupported EPX_CONFIG_PARAM field type"},
        {3, 2, true, "Configuration list of 3 records without records"},
    };
    for (const Case& c : cases) {
        EPX_CONFIG_PARAM params[2] = {good, Param(c.badType, "b", 0, 0, 0)};
        ConfigParamList list{};
        list.count = c.count;
        list.params = c.nullParams ? nullptr : params;
        ReplyEncoder encoder;
        // This byte stands for a reply already begun; a refused list must leave it as the whole
        // payload.
        encoder.PutByte(0xAB);
        EXPECT_EQ(ThrownText([&] { encoder.PutConfigParams(&list); }), c.text) << c.count << "/" << c.badType;
        EXPECT_EQ(Hex(Payload(encoder)), "AB") << "nothing appended for " << c.text;
    }
}

TEST(RequestDecoder, FixedFieldsAndStrings) {
    WireBytes wire;
    wire.u16(47).u64(0x5EED000000000003).i32(-7).u32(0xFFFFFFFE).u8(2).str("path").str("").raw("RAWX");
    RequestDecoder decoder;
    decoder.Load(wire.data(), wire.size());
    EXPECT_EQ(decoder.GetUInt16(), 47);
    EXPECT_EQ(decoder.GetU64(), 0x5EED000000000003u);
    EXPECT_EQ(decoder.GetInt32(), -7);
    EXPECT_EQ(decoder.GetUInt32(), 0xFFFFFFFEu);
    // The flag comes back as the byte that was sent: 2 is not reduced to 1.
    EXPECT_EQ(decoder.GetFlag(), 2);
    EXPECT_STREQ(decoder.GetString(), "path");
    EXPECT_STREQ(decoder.GetString(), "");
    // Raw bytes have no terminating zero, so the length has to be given when the string is built.
    EXPECT_EQ(std::string(decoder.GetBytes(4), 4), "RAWX");
    // Being at the end shows that the fields used up exactly their own sizes, with no padding
    // between them.
    EXPECT_TRUE(decoder.AtEnd());
}

TEST(RequestDecoder, FieldsThatOverrunThePayloadFail) {
    struct Case {
        const char* what;
        WireBytes wire;
        std::function<void(RequestDecoder&)> get;
    };
    // Most payloads stop just short of what the field needs: the cut record list has 48 + 47 = 95
    // of its 96 bytes. Others carry enough bytes to make the count itself the reason: a list of -2
    // records has 96 bytes behind it, so a check of the remaining length alone would not be
    // enough. A present byte of 0 is refused when the count is not 0.
    const Case cases[] = {
        {"empty id", WireBytes(), [](RequestDecoder& d) { d.GetUInt16(); }},
        {"1-byte id", WireBytes().u8(1), [](RequestDecoder& d) { d.GetUInt16(); }},
        {"7-byte handle", WireBytes().zeros(7), [](RequestDecoder& d) { d.GetU64(); }},
        {"3-byte int", WireBytes().zeros(3), [](RequestDecoder& d) { d.GetInt32(); }},
        {"3-byte unsigned", WireBytes().zeros(3), [](RequestDecoder& d) { d.GetUInt32(); }},
        {"no flag", WireBytes(), [](RequestDecoder& d) { d.GetFlag(); }},
        {"string without zero", WireBytes().raw("abc"), [](RequestDecoder& d) { d.GetString(); }},
        {"no string at all", WireBytes(), [](RequestDecoder& d) { d.GetString(); }},
        {"11 of 12 raw bytes", WireBytes().zeros(11), [](RequestDecoder& d) { d.GetBytes(12); }},
        {"3 of 4 data words", WireBytes().zeros(12), [](RequestDecoder& d) { d.GetInt32Array(4); }},
        {"data count 0xFFFFFFFF", WireBytes().zeros(16), [](RequestDecoder& d) { d.GetInt32Array(0xFFFFFFFF); }},
        {"string array room cut", WireBytes().u8(1).u8(1).zeros(15), [](RequestDecoder& d) { d.GetStringArray(2); }},
        {"string array one string short", WireBytes().u8(1).u8(1).zeros(16).str("a"),
         [](RequestDecoder& d) { d.GetStringArray(2); }},
        {"string array last string unterminated", WireBytes().u8(1).u8(1).zeros(16).str("a").raw("b"),
         [](RequestDecoder& d) { d.GetStringArray(2); }},
        {"string array empty form for 2", WireBytes().u8(1).u8(0), [](RequestDecoder& d) { d.GetStringArray(2); }},
        {"string array no second byte", WireBytes().u8(1), [](RequestDecoder& d) { d.GetStringArray(0); }},
        {"string array count above the limit", WireBytes().u8(1).u8(1),
         [](RequestDecoder& d) { d.GetStringArray(kMaxElementCount + 1); }},
        {"list shorter than -1", WireBytes().u8(0xFF).u8(0xFF).u8(0xFF), [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"list header cut", WireBytes().i32(0).zeros(11), [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"list without present byte", WireBytes().i32(0).zeros(12), [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"list present 0 with count 2", WireBytes().i32(2).zeros(12).u8(0), [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"list present 0 with count -2", WireBytes().i32(-2).zeros(12).u8(0), [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"list count -2", WireBytes().i32(-2).zeros(12).u8(1).zeros(96), [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"list count 0x7FFFFFFF", WireBytes().i32(0x7FFFFFFF).zeros(12).u8(1).zeros(48),
         [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"list records cut", WireBytes().i32(2).zeros(12).u8(1).record(2, 0, 0, 0).zeros(47),
         [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"list name missing", WireBytes().i32(1).zeros(12).u8(1).record(2, 0, 0, 0),
         [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"type 3 buffer of size -1", WireBytes().i32(1).zeros(12).u8(1).record(3, 0, 0, -1).str("n").u8(1).zeros(8),
         [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"type 3 buffer cut", WireBytes().i32(1).zeros(12).u8(1).record(3, 0, 0, 5).str("n").u8(1).raw("abcd"),
         [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"type 5 text missing", WireBytes().i32(1).zeros(12).u8(1).record(5, 0, 0, 1).str("n").u8(1).raw("a"),
         [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"type 1 text unterminated", WireBytes().i32(1).zeros(12).u8(1).record(1, 0, 1, 0).str("n").raw("t"),
         [](RequestDecoder& d) { d.GetConfigParams(); }},
        {"type 0 with count -1", WireBytes().i32(1).zeros(12).u8(1).record(0, 0, -1, 0).str("n").u8(1).u8(1).zeros(64),
         [](RequestDecoder& d) { d.GetConfigParams(); }},
    };
    for (const Case& c : cases) {
        // Each case has its own decoder, so a failure cannot leave a read position behind for the
        // next.
        RequestDecoder decoder;
        decoder.Load(c.wire.data(), c.wire.size());
        EXPECT_THROW(c.get(decoder), std::runtime_error) << c.what;
    }
}

TEST(RequestDecoder, ErrorTextsNameTheProblem) {
    RequestDecoder decoder;
    WireBytes three = WireBytes().zeros(3);
    decoder.Load(three.data(), three.size());
    EXPECT_EQ(ThrownText([&] { decoder.GetInt32(); }), "Truncated request: a 32-bit value needs 4 bytes, 3 left");
    WireBytes open = WireBytes().raw("abc");
    // The same decoder is loaded again after a failed read; Load must start over at the new
    // payload's first byte.
    decoder.Load(open.data(), open.size());
    EXPECT_EQ(ThrownText([&] { decoder.GetString(); }), "Truncated request: string without its terminating zero");
    // No record bytes follow, yet the expected text names the limit: the count is checked against
    // 16777216 before the room for the records is.
    WireBytes many = WireBytes().i32(0x7FFFFFFF).zeros(12).u8(1);
    decoder.Load(many.data(), many.size());
    EXPECT_EQ(ThrownText([&] { decoder.GetConfigParams(); }),
              "Element count 2147483647 of a configuration list above the limit of 16777216");
}

TEST(RequestDecoder, StringArrayForms) {
    RequestDecoder decoder;
    WireBytes absent = WireBytes().u8(0);
    decoder.Load(absent.data(), absent.size());
    EXPECT_EQ(decoder.GetStringArray(3), nullptr) << "the absent form carries no count check";
    EXPECT_TRUE(decoder.AtEnd());

    WireBytes empty = WireBytes().u8(1).u8(0);
    decoder.Load(empty.data(), empty.size());
    // The two-byte empty form also gives null, but it is valid for a count of 0; with a count of 2
    // it fails, as the overrun cases show.
    EXPECT_EQ(decoder.GetStringArray(0), nullptr);
    EXPECT_TRUE(decoder.AtEnd());

    // A leading byte puts the room at an odd offset; the table is aligned anyway.
    WireBytes two = WireBytes().u8(9).u8(1).u8(1).raw(std::string(16, '\x55')).str("a").str("b").u8(7);
    // The room is filled with 0x55 bytes, so a decoder that took its pointers from the wire would
    // give wild ones. The room starts at offset 3, after the leading byte and the two form bytes.
    decoder.Load(two.data(), two.size());
    decoder.GetFlag();
    const char** table = decoder.GetStringArray(2);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % alignof(char*), 0u);
    EXPECT_STREQ(table[0], "a");
    EXPECT_STREQ(table[1], "b");
    // The byte after the last string is read next, so the array must end exactly at the zero that
    // closes "b".
    EXPECT_EQ(decoder.GetFlag(), 7);
    EXPECT_TRUE(decoder.AtEnd());
}

TEST(RequestDecoder, DataWordsAreAlignedCopies) {
    WireBytes wire = WireBytes().u8(1).i32(-1).i32(0x01020304);
    RequestDecoder decoder;
    decoder.Load(wire.data(), wire.size());
    decoder.GetFlag();
    // The words start at offset 1 of the payload. Returning a pointer into it could give a
    // misaligned int32_t pointer, hence the copy.
    int32_t* words = decoder.GetInt32Array(2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(words) % alignof(int32_t), 0u);
    EXPECT_EQ(words[0], -1);
    EXPECT_EQ(words[1], 0x01020304);
    EXPECT_TRUE(decoder.AtEnd());

    // Loads the leading byte alone, so nothing is left when the array of 0 words is asked for.
    decoder.Load(wire.data(), 1);
    decoder.GetFlag();
    int32_t* none = decoder.GetInt32Array(0);
    ASSERT_NE(none, nullptr) << "a present array of 0 words is still a pointer";
    EXPECT_EQ(none[0], 0) << "and it points at a zeroed word of its own";
}

TEST(RequestDecoder, ConfigListForms) {
    RequestDecoder decoder;
    WireBytes null = WireBytes().i32(-1).u8(0x42);
    decoder.Load(null.data(), null.size());
    EXPECT_EQ(decoder.GetConfigParams(), nullptr);
    // Reading the next field proves that the header's 12 bytes and the present byte are not
    // expected after a count of -1.
    EXPECT_EQ(decoder.GetFlag(), 0x42) << "the null list is 4 bytes and nothing more";

    WireBytes empty = WireBytes().zeros(16).u8(0);
    decoder.Load(empty.data(), empty.size());
    ConfigParamList* list = decoder.GetConfigParams();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0);
    // Unlike the null list, an empty one gives a list object, so callers must test the count
    // before they use params.
    EXPECT_EQ(list->params, nullptr);
    EXPECT_TRUE(decoder.AtEnd());
}

TEST(RequestDecoder, EveryRecordTypeDecodesAndEncodesBackToTheSameBytes) {
    EveryTypeList every;
    // The leading byte puts the list at offset 1 and its first record image at 1 + 17 = 18, which
    // is not a multiple of 8. The alignment checks below therefore fail if the decoder hands out
    // pointers into the payload.
    WireBytes wire = WireBytes().u8(3).raw(every.wire.str());  // odd offset for the records
    RequestDecoder decoder;
    decoder.Load(wire.data(), wire.size());
    decoder.GetFlag();
    ConfigParamList* list = decoder.GetConfigParams();
    EXPECT_TRUE(decoder.AtEnd());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list) % alignof(ConfigParamList), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list->params) % alignof(EPX_CONFIG_PARAM), 0u);
    // An assertion, because the loop below indexes the ten expected texts by this count.
    ASSERT_EQ(list->count, 10);
    // The type-8 line has two spaces after the 8 because its name is empty. In the type-5 line the
    // buffer shows its stored zero as 00, since size counts it.
    const char* expected[] = {
        "0 list id=7 count=2 size=0 texts=a;bc; extra=9",
        "1 n1 id=1 count=1 size=0 text=t1 extra=0",
        "1 n2 id=2 count=2 size=3 buffer=78 79 7A extra=0",
        "2 n3 id=3 count=10 size=11 numbers=12,-13 extra=0",
        "3 n4 id=4 count=5 size=4 value=null extra=0",
        "5 n5 id=5 count=0 size=2 buffer=70 00 extra=e5",
        "8  id=6 count=0 size=0 buffer= extra=e8",
        "10 n7 id=8 count=1 size=0 text=ten extra=0",
        "6 n8 id=9 count=3 size=1 buffer=71 extra=0",
        "9 n9 id=10 count=1 size=0 text=nine extra=0",
    };
    for (int i = 0; i < list->count; ++i) EXPECT_EQ(Describe(list->params[i]), expected[i]);

    // Encoding the decoded list must restore the same bytes, so the pointers the decoder filled in
    // have to become zero slots again.
    ReplyEncoder encoder;
    encoder.PutConfigParams(list);
    EXPECT_EQ(Hex(Payload(encoder)), Hex(every.wire));
}

TEST(RequestDecoder, RecordsKeepOnlyTheFieldsOfTheirType) {
    // Every slot of each image is filled; what the type does not use must
    // come out zero (pointer slots included, which the decoder fills itself).
    auto image = [](int32_t type, int32_t count) {
        // The fields add up to 48 bytes: id 5 is at offset 16, count at 24, size 6 at 28, the
        // value numbers 7 and 8 at 32 and 36, and the extra number 9 at 40. The -1 values and the
        // u64 of all ones fill the gaps and the name slot.
        return WireBytes().i32(type).i32(-1).u64(~0ull).i32(5).i32(-1).i32(count).i32(6).i32(7).i32(8).i32(9).i32(-1);
    };
    WireBytes wire = WireBytes().i32(4).zeros(12).u8(1);
    wire.raw(image(0, 0).str()).raw(image(1, 1).str()).raw(image(2, 3).str()).raw(image(3, 4).str());
    // The variable parts follow in record order: "a" with an absent text array, "b" with its text,
    // "c" with nothing more, and "d" with an absent buffer.
    wire.str("a").u8(0).str("b").str("text").str("c").str("d").u8(0);
    RequestDecoder decoder;
    decoder.Load(wire.data(), wire.size());
    ConfigParamList* list = decoder.GetConfigParams();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 4);
    // Type 0 keeps the extra number 9 but drops the size, so the 6 in the image comes out as 0.
    EXPECT_EQ(Describe(list->params[0]), "0 a id=5 count=0 size=0 texts= extra=9");
    EXPECT_EQ(Describe(list->params[1]), "1 b id=5 count=1 size=6 text=text extra=0");
    // Type 2 keeps the size and the numbers 7 and 8, while the 9 in the extra slot is cleared.
    EXPECT_EQ(Describe(list->params[2]), "2 c id=5 count=3 size=6 numbers=7,8 extra=0");
    // The value slot held 7 and 8 on the wire. It must come out as a null pointer, because the
    // present byte says that there is no buffer.
    EXPECT_EQ(Describe(list->params[3]), "3 d id=5 count=4 size=6 value=null extra=0");
}

TEST(RequestDecoder, UnsupportedTypesAreRefusedBeforeAnyNameIsRead) {
    // The list takes in gaps between supported types (4 and 7), the first value past them (11),
    // and both a negative and a very large number.
    for (int32_t type : {4, 7, 11, -1, 0x7FFFFFFF}) {
        // The second record is bad; the payload even lacks the names.
        WireBytes wire = WireBytes().i32(2).zeros(12).u8(1).record(2, 0, 0, 0).record(type, 0, 0, 0);
        RequestDecoder decoder;
        decoder.Load(wire.data(), wire.size());
        // Reading the first record's name would fail with a truncation text, so getting the type
        // error proves that the types of all records are checked first.
        EXPECT_EQ(ThrownText([&] { decoder.GetConfigParams(); }), "Unsupported EPX_CONFIG_PARAM field type") << type;
    }
}
