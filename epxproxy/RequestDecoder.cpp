/*
 * Decodes the fields of one request in wire order by moving a cursor over payload_. The getters
 * pass through Take or GetString, which check the bytes left before moving on, so a short request
 * ends in an exception. Strings and non-empty buffers are returned as pointers into the payload
 * itself, while arrays and records that need alignment are built in storage_. Callers must ask for
 * the fields in the order they were sent, and finish with the results before the next Load or
 * Discard.
 */
#include "RequestDecoder.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "ConfigParamKind.h"
#include "WireLimits.h"

namespace EPXRemoteProxy {

namespace {

// Both sizes match what ReplyEncoder writes: a 48-byte record image, and a list header of a 4-byte
// count and 12 more bytes.
constexpr size_t kRecordImageSize = 48;
constexpr size_t kListHeaderSize = 16;

template <typename T>
T ReadLittleEndian(const char* bytes) {
    uint64_t value = 0;
    // The unsigned cast stops a byte such as FF from being sign-extended over the higher ones. FE
    // FF FF FF read as int32_t gives -2.
    for (size_t i = 0; i < sizeof(T); ++i) value |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return static_cast<T>(value);
}

}  // namespace

void RequestDecoder::Load(const void* data, size_t size) {
    Discard();
    const char* bytes = static_cast<const char*>(data);
    payload_.assign(bytes, bytes + size);
}

void RequestDecoder::Discard() {
    // Ends the life of everything decoded so far, as earlier strings and buffers point into the
    // payload dropped below.
    storage_.Clear();
    // A large payload's buffer is given back rather than kept for requests
    // that mostly are a few bytes.
    if (payload_.capacity() > kKeptBufferBytes)
        std::vector<char>().swap(payload_);
    else
        payload_.clear();
    cursor_ = 0;
}

const char* RequestDecoder::Take(size_t count, const char* field) {
    // Compares with what is left instead of adding to the cursor, so a huge count cannot wrap
    // around. On failure the cursor has not moved.
    if (count > Remaining())
        throw std::runtime_error(std::string("Truncated request: ") + field + " needs " + std::to_string(count) +
                                 " bytes, " + std::to_string(Remaining()) + " left");
    const char* at = payload_.data() + cursor_;
    cursor_ += count;
    return at;
}

uint16_t RequestDecoder::GetUInt16() { return ReadLittleEndian<uint16_t>(Take(2, "a 16-bit value")); }
uint64_t RequestDecoder::GetU64() { return ReadLittleEndian<uint64_t>(Take(8, "a 64-bit value")); }
int32_t RequestDecoder::GetInt32() { return ReadLittleEndian<int32_t>(Take(4, "a 32-bit value")); }
uint32_t RequestDecoder::GetUInt32() { return ReadLittleEndian<uint32_t>(Take(4, "a 32-bit value")); }
uint8_t RequestDecoder::GetFlag() { return ReadLittleEndian<uint8_t>(Take(1, "a flag")); }

char* RequestDecoder::GetString() {
    char* start = payload_.data() + cursor_;
    // The search stops at the end of the payload, and an empty rest is not searched at all.
    const void* end = Remaining() == 0 ? nullptr : std::memchr(start, '\0', Remaining());
    if (end == nullptr) throw std::runtime_error("Truncated request: string without its terminating zero");
    cursor_ += static_cast<const char*>(end) - start + 1;
    return start;
}

const char* RequestDecoder::GetBytes(size_t count) { return Take(count, "a raw field"); }

int32_t* RequestDecoder::GetInt32Array(uint32_t count) {
    CheckElementCount(count, "a data array");
    // Multiplied in 64 bits: a count of 1073741824 would give 0 in 32. Taking the bytes before
    // allocating means that a count the payload cannot back reserves no memory.
    const char* bytes = Take(uint64_t{count} * 4, "a data array");
    int32_t* words = storage_.Allocate<int32_t>(count);
    // Copied because fields are packed, so the words may lie unaligned in the payload.
    if (count > 0) std::memcpy(words, bytes, size_t{count} * 4);
    return words;
}

const char** RequestDecoder::GetStringArray(uint32_t count) {
    if (GetFlag() == 0) return nullptr;
    // The second flag tells the empty form from a filled one. Both the absent and the empty form
    // come back as null, but only the empty one requires a count of 0.
    if (GetFlag() == 0) {
        if (count != 0)
            throw std::runtime_error("Malformed string array: empty form for " + std::to_string(count) + " strings");
        return nullptr;
    }
    CheckElementCount(count, "a string array");
    Take(uint64_t{count} * 8, "a string array");  // the pointer room; the table is built aligned
    const char** table = storage_.Allocate<const char*>(count);
    for (uint32_t i = 0; i < count; ++i) table[i] = GetString();
    return table;
}

char* RequestDecoder::TakeOptionalBuffer(int32_t size) {
    if (GetFlag() == 0) return nullptr;
    // A negative size becomes a very large one, -1 being 4294967295, which Take refuses unless
    // that many bytes are left.
    const uint32_t bytes = static_cast<uint32_t>(size);
    const char* at = Take(bytes, "a buffer");
    // An empty buffer points at a zeroed byte of its own rather than at
    // whatever follows it in the payload.
    if (bytes == 0) return storage_.Allocate<char>(1);
    return const_cast<char*>(at);
}

EPX_CONFIG_PARAM RequestDecoder::DecodeRecordImage(const char* image) {
    EPX_CONFIG_PARAM param;
    // Members that the kind does not use stay zero, whatever the image holds at their offsets.
    std::memset(&param, 0, sizeof param);
    param.type = ReadLittleEndian<int32_t>(image + 0);
    param.id = ReadLittleEndian<int32_t>(image + 16);
    switch (KindOfConfigType(param.type)) {
    case ConfigValueKind::TextList:
        param.count = ReadLittleEndian<int32_t>(image + 24);
        param.extra.number = ReadLittleEndian<int32_t>(image + 40);
        break;
    case ConfigValueKind::FourNumbers:
        param.count = ReadLittleEndian<int32_t>(image + 24);
        param.size = ReadLittleEndian<int32_t>(image + 28);
        param.value.numbers[0] = ReadLittleEndian<int32_t>(image + 32);
        param.value.numbers[1] = ReadLittleEndian<int32_t>(image + 36);
        break;
    case ConfigValueKind::TextOrBuffer:
    case ConfigValueKind::Buffer:
    case ConfigValueKind::BufferAndText:
        param.count = ReadLittleEndian<int32_t>(image + 24);
        param.size = ReadLittleEndian<int32_t>(image + 28);
        break;
    case ConfigValueKind::Unsupported:
        throw std::runtime_error(kUnsupportedConfigType);
    }
    return param;
}

// Relies on type, count and size already read from the record's image, as these decide which form
// follows in the payload.
void RequestDecoder::DecodeValuePart(EPX_CONFIG_PARAM& param) {
    switch (KindOfConfigType(param.type)) {
    case ConfigValueKind::TextList:
        param.value.texts = GetStringArray(static_cast<uint32_t>(param.count));
        break;
    case ConfigValueKind::TextOrBuffer:
        if (param.count == 1)
            param.value.text = GetString();
        else
            param.value.buffer = TakeOptionalBuffer(param.size);
        break;
    case ConfigValueKind::FourNumbers:
        break;
    case ConfigValueKind::Buffer:
        param.value.buffer = TakeOptionalBuffer(param.size);
        break;
    case ConfigValueKind::BufferAndText:
        param.value.buffer = TakeOptionalBuffer(param.size);
        param.extra.text = GetString();
        break;
    case ConfigValueKind::Unsupported:
        throw std::runtime_error(kUnsupportedConfigType);
    }
}

ConfigParamList* RequestDecoder::GetConfigParams() {
    // A null list is these four bytes alone, with no header or flag after them. Any other value is
    // the count that opens the header, so the cursor steps back and takes it again.
    const int32_t first = ReadLittleEndian<int32_t>(Take(4, "a configuration list"));
    if (first == -1) return nullptr;
    cursor_ -= 4;
    const char* header = Take(kListHeaderSize, "a configuration list header");
    const int32_t count = ReadLittleEndian<int32_t>(header);
    const bool present = GetFlag() != 0;

    ConfigParamList* list = storage_.Allocate<ConfigParamList>(1);
    list->count = count;
    if (!present) {
        if (count != 0)
            throw std::runtime_error("Malformed configuration list: no records for a count of " +
                                     std::to_string(count));
        return list;
    }
    const uint32_t records = static_cast<uint32_t>(count);
    CheckElementCount(records, "a configuration list");
    const char* images = Take(uint64_t{records} * kRecordImageSize, "the configuration records");

    EPX_CONFIG_PARAM* params = storage_.Allocate<EPX_CONFIG_PARAM>(records);
    // The images form one block ahead of all names and values, so each record is completed in a
    // second pass. The pointer to the images stays valid because decoding never resizes the
    // payload.
    for (uint32_t i = 0; i < records; ++i) params[i] = DecodeRecordImage(images + i * kRecordImageSize);
    for (uint32_t i = 0; i < records; ++i) {
        params[i].name = GetString();
        DecodeValuePart(params[i]);
    }
    list->params = params;
    return list;
}

}  // namespace EPXRemoteProxy
