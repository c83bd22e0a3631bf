// libFuzzer target for the request decoder.
//
// Input: one byte k, then k operation bytes, then the payload. Each operation
// byte picks a decoder call (low nibble) and its count (high nibble); the
// calls run in order over the payload until one refuses it. Whatever decodes
// is then printed the way the call trace prints it and encoded again; a
// decoded configuration list or string array must encode, and decoding that
// encoding must give the same bytes once more.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "ArgumentStream.h"
#include "ReplyEncoder.h"
#include "RequestDecoder.h"

using namespace EPXRemoteProxy;

namespace {

std::vector<char> PayloadOf(const ReplyEncoder& encoder) {
    std::vector<char> bytes = encoder.Bytes();
    bytes.erase(bytes.begin(), bytes.begin() + 4);
    return bytes;
}

// What was decoded must encode, and the encoding must be stable: decoding
// it consumes it whole, and from then on decode and encode give the same
// bytes. (The first encoding may differ from the second: a present array of
// no element is sent in the empty form, which decodes as absent.)
template <typename Put, typename Get, typename Value>
void CheckRoundTrip(Value decoded, Put put, Get get) {
    std::vector<char> bytes;
    RequestDecoder decoders[3];  // each round's values live in its decoder
    for (int round = 0; round < 3; ++round) {
        ReplyEncoder encoder;
        put(encoder, decoded);  // anything decoded is encodable
        std::vector<char> encoded = PayloadOf(encoder);
        if (round == 2 && encoded != bytes) __builtin_trap();
        bytes = std::move(encoded);
        RequestDecoder& again = decoders[round];
        again.Load(bytes.data(), bytes.size());
        decoded = get(again);
        if (!again.AtEnd()) __builtin_trap();
        if (round == 2) return;
    }
}

void CheckListRoundTrip(ConfigParamList* list) {
    CheckRoundTrip(
        list, [](ReplyEncoder& e, ConfigParamList* l) { e.PutConfigParams(l); },
        [](RequestDecoder& d) { return d.GetConfigParams(); });
}

void CheckStringArrayRoundTrip(const char** texts, uint32_t count) {
    CheckRoundTrip(
        texts, [count](ReplyEncoder& e, const char** t) { e.PutStringArray(t, count); },
        [count](RequestDecoder& d) { return d.GetStringArray(count); });
}

void Decode(RequestDecoder& decoder, const uint8_t* ops, size_t opCount) {
    for (size_t i = 0; i < opCount; ++i) {
        const uint32_t small = ops[i] >> 4;
        ArgumentStream trace("");
        switch (ops[i] & 0xF) {
        case 0: decoder.GetUInt16(); break;
        case 1: decoder.GetU64(); break;
        case 2: decoder.GetInt32(); break;
        case 3: decoder.GetUInt32(); break;
        case 4: decoder.GetFlag(); break;
        case 5: trace.PrintString(decoder.GetString()); break;
        case 6: decoder.GetBytes(small * 3); break;
        case 7: {
            const int32_t* words = decoder.GetInt32Array(small);
            trace.PrintIntArray(words, small);
            break;
        }
        case 8:
        case 9: {
            const uint32_t count = (ops[i] & 0xF) == 8 ? small : decoder.GetUInt32();
            const char** texts = decoder.GetStringArray(count);
            trace.PrintStringArray(texts, count);
            CheckStringArrayRoundTrip(texts, count);
            break;
        }
        case 10:
        case 11: {
            ConfigParamList* list = decoder.GetConfigParams();
            trace.PrintConfigList(&list);
            CheckListRoundTrip(list);
            break;
        }
        case 12: {
            const uint32_t count = decoder.GetUInt32();
            if (decoder.GetFlag() != 0) trace.PrintIntArray(decoder.GetInt32Array(count), count);
            break;
        }
        default: decoder.GetString(); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t opCount = data[0] % 32 < size - 1 ? data[0] % 32 : size - 1;
    const uint8_t* ops = data + 1;
    RequestDecoder decoder;
    decoder.Load(data + 1 + opCount, size - 1 - opCount);
    try {
        Decode(decoder, ops, opCount);
    } catch (const std::exception&) {
        // A refused request is the expected end of most inputs.
    }
    return 0;
}
