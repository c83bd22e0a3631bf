// Builds one reply: a 4-byte length slot, then every field appended, packed
// little-endian without alignment.
//
//   encoder.PutUInt32(count);
//   encoder.PutString(text);               // null is sent as ""
//   encoder.PutInt32Array(data, n);        // null: byte 0; else 1 and n x 4 bytes
//   encoder.PutConfigParams(*listPointer); // null list: FF FF FF FF
//   encoder.PutInt32(result);
//
// An out array that the driver fills goes into the reply without a copy:
// ReserveArray gives zeroed, aligned room for it, the driver writes there,
// and PutReservedArray puts it in the reply in the optional-array form:
//
//   int32_t* data = static_cast<int32_t*>(encoder.ReserveArray(n, 4));
//   int32_t result = driver.EPX_READMEM(handle, page, address, n, data);
//   encoder.PutReservedArray(data);        // 1, then the n words as written
//   encoder.PutInt32(result);
//
// Room that is never put (the call failed) is not part of the reply. The
// reply is then a sequence of pieces (the appended bytes and the rooms in
// their places) that goes out in one gathered write.
//
// MessageWriter (MessageWriter.h) adds Send(), which frames and writes the
// reply in one go and starts the next one. Bytes() gives the whole reply,
// length slot included, as it would go out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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

    // Room for an out array of count elements of elementSize bytes (count
    // above 0, elements of at most 8 bytes): zeroed, aligned for its
    // elements, valid until the reply has been sent. At most kMaxRooms per
    // reply.
    void* ReserveArray(size_t count, size_t elementSize);
    // Appends reserved room here as an optional array: byte 1 and its
    // elements as they are now (a null room: byte 0).
    void PutReservedArray(const void* room);

    std::vector<char> Bytes() const;
    size_t PayloadSize() const;

    static constexpr size_t kMaxRooms = 2;
    // Pieces of a reply: the appended bytes, cut where rooms stand.
    static constexpr size_t kMaxPieces = 1 + 3 * kMaxRooms;

protected:
    static constexpr size_t kLengthSlot = 4;
    // Writes the payload size into the length slot.
    void FillLengthSlot();
    // After a send: the reply is back to the length slot, the rooms it used
    // are zeroed for the next one, and buffers above the size kept between
    // requests are given back.
    void Restart();
    // Calls piece(data, size) for each non-empty piece of the reply, in order.
    template <typename Piece>
    void ForEachPiece(Piece&& piece) const;

    std::vector<char> buffer_;

private:
    struct Room {
        std::unique_ptr<uint64_t[]> storage;  // zero beyond `used`
        size_t capacity = 0;                  // bytes
        size_t used = 0;                      // bytes handed out for this reply
    };
    // Where a put room stands in the reply: after `offset` bytes of buffer_.
    struct Placement {
        size_t offset;
        const Room* room;
    };

    template <typename T>
    void PutLittleEndian(T value);
    void PutRepeated(const void* data, int64_t count, size_t elementSize);
    void PutRecordImage(const EPX_CONFIG_PARAM& param);
    void PutValuePart(const EPX_CONFIG_PARAM& param);

    std::array<Room, kMaxRooms> rooms_;
    size_t roomsReserved_ = 0;
    std::array<Placement, kMaxRooms> placements_{};
    size_t roomsPut_ = 0;
};

template <typename Piece>
void ReplyEncoder::ForEachPiece(Piece&& piece) const {
    static const char kPresent = 1;
    size_t from = 0;
    for (size_t i = 0; i < roomsPut_; ++i) {
        const Placement& at = placements_[i];
        if (at.offset > from) piece(buffer_.data() + from, at.offset - from);
        piece(&kPresent, size_t{1});
        piece(reinterpret_cast<const char*>(at.room->storage.get()), at.room->used);
        from = at.offset;
    }
    if (buffer_.size() > from) piece(buffer_.data() + from, buffer_.size() - from);
}

}  // namespace EPXRemoteProxy
