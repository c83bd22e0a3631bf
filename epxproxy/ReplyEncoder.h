// Builds one reply: a 4-byte length slot, then every field appended, packed
// little-endian without alignment.
//
//   encoder.PutUInt32(count);
//   encoder.PutString(text);               // null is sent as ""
//   encoder.PutInt32Array(data, n);        // null: byte 0; else 1 and n x 4 bytes
//   encoder.PutConfigParams(*listPointer); // null list: FF FF FF FF
//   encoder.PutInt32(result);
//
// MessageWriter (MessageWriter.h) adds Send(), which frames and writes the
// buffer in one go and starts the next reply. Bytes() shows the whole buffer,
// length slot included, as it would go out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "EpxDriver.h"

namespace EPXRemoteProxy {

class ReplyEncoder {
public:
    ReplyEncoder();
    ReplyEncoder(const ReplyEncoder&) = delete;
    ReplyEncoder& operator=(const ReplyEncoder&) = delete;

    void PutString(const char* text);
    void PutInt32(int32_t value);
    void PutUInt32(uint32_t value);
    void PutU64(uint64_t value);
    void PutByte(uint8_t value);
    void PutBytes(const void* data, size_t count);

    // Optional buffer or array: byte 0 for a null pointer whatever the count,
    // else byte 1 and count bytes, count x 4 or count x 8 bytes (nothing more
    // for a count of 0 or less).
    void PutBuffer(const void* data, int64_t count);
    void PutInt32Array(const void* values, int64_t count);
    void PutPairArray(const void* elements, int64_t count);

    // StringArray: 00 for a null table, 01 00 for a count of 0 (or less),
    // else 01 01, count x 8 zero bytes and the count strings.
    void PutStringArray(const char* const* texts, int64_t count);

    // ConfigParamList. Refuses, before appending anything, a negative count
    // (std::length_error "vector::reserve"), records of an unsupported type
    // ("Unsupported EPX_CONFIG_PARAM field type") and a list that announces
    // records without a record pointer.
    void PutConfigParams(const ConfigParamList* list);

    const std::vector<char>& Bytes() const { return buffer_; }
    size_t PayloadSize() const { return buffer_.size() - kLengthSlot; }

protected:
    static constexpr size_t kLengthSlot = 4;
    // Writes the payload size into the length slot.
    void FillLengthSlot();
    // Cuts the buffer back to the length slot.
    void Restart();

    std::vector<char> buffer_;

private:
    template <typename T>
    void PutLittleEndian(T value);
    void PutRepeated(const void* data, int64_t count, size_t elementSize);
    void PutRecordImage(const EPX_CONFIG_PARAM& param);
    void PutValuePart(const EPX_CONFIG_PARAM& param);
};

}  // namespace EPXRemoteProxy
