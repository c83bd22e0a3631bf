/*
 * Builds a reply in two kinds of storage: small fields are appended to buffer_, while large out
 * arrays stay in reusable rooms and are only noted by position. ReserveArray hands out a room,
 * PutReservedArray records where it belongs, and ForEachPiece later interleaves both in order. The
 * length is known only at the end, so FillLengthSlot runs just before sending, and Restart then
 * readies buffer and rooms for the next reply. The layouts written here mirror what RequestDecoder
 * reads, so the two must change together.
 */
#include "ReplyEncoder.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "ConfigParamKind.h"
#include "WireLimits.h"

namespace EPXRemoteProxy {

ReplyEncoder::ReplyEncoder() : buffer_(kLengthSlot, '\0') {}

template <typename T>
void ReplyEncoder::PutLittleEndian(T value) {
    const uint64_t bits = static_cast<uint64_t>(value);
    for (size_t i = 0; i < sizeof(T); ++i) buffer_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void ReplyEncoder::PutString(const char* text) {
    if (text != nullptr) buffer_.insert(buffer_.end(), text, text + std::strlen(text));
    buffer_.push_back('\0');
}

void ReplyEncoder::PutInt32(int32_t value) { PutLittleEndian(static_cast<uint32_t>(value)); }
void ReplyEncoder::PutUInt32(uint32_t value) { PutLittleEndian(value); }
void ReplyEncoder::PutU64(uint64_t value) { PutLittleEndian(value); }
void ReplyEncoder::PutByte(uint8_t value) { buffer_.push_back(static_cast<char>(value)); }

void ReplyEncoder::PutBytes(const void* data, size_t count) {
    if (count == 0) return;
    const char* bytes = static_cast<const char*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + count);
}

// The pointer alone decides the first byte: a non-null array of count 0 is the single byte 1, a
// null one the byte 0. Elements are copied as they lie in memory, so their byte order on the wire
// is the host's.
void ReplyEncoder::PutRepeated(const void* data, int64_t count, size_t elementSize) {
    if (data == nullptr) {
        PutByte(0);
        return;
    }
    PutByte(1);
    if (count > 0) PutBytes(data, static_cast<size_t>(count) * elementSize);
}

void ReplyEncoder::PutBuffer(const void* data, int64_t count) { PutRepeated(data, count, 1); }
void ReplyEncoder::PutInt32Array(const void* values, int64_t count) { PutRepeated(values, count, 4); }
void ReplyEncoder::PutPairArray(const void* elements, int64_t count) { PutRepeated(elements, count, 8); }

void ReplyEncoder::PutStringArray(const char* const* texts, int64_t count) {
    if (texts == nullptr) {
        PutByte(0);
        return;
    }
    PutByte(1);
    if (count <= 0) {
        PutByte(0);
        return;
    }
    PutByte(1);
    // Eight zero bytes per string hold the place of a pointer table, which the decoder skips. The
    // strings "a" and "b" thus take 2 + 16 + 4 = 22 bytes.
    buffer_.resize(buffer_.size() + static_cast<size_t>(count) * 8, '\0');
    for (int64_t i = 0; i < count; ++i) PutString(texts[i]);
}

void ReplyEncoder::PutRecordImage(const EPX_CONFIG_PARAM& param) {
    // Starts zeroed, and only the numbers that the kind uses are filled in, so no pointer of this
    // process reaches the peer. The name and the pointed-to values follow later, from
    // PutConfigParams.
    char image[48] = {};
    auto put = [&image](size_t offset, int32_t value) {
        const uint32_t bits = static_cast<uint32_t>(value);
        for (size_t i = 0; i < 4; ++i) image[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    };
    put(0, param.type);
    put(16, param.id);
    switch (KindOfConfigType(param.type)) {
    case ConfigValueKind::TextList:
        put(24, param.count);
        put(40, param.extra.number);
        break;
    case ConfigValueKind::FourNumbers:
        put(24, param.count);
        put(28, param.size);
        put(32, param.value.numbers[0]);
        put(36, param.value.numbers[1]);
        break;
    case ConfigValueKind::TextOrBuffer:
    case ConfigValueKind::Buffer:
    case ConfigValueKind::BufferAndText:
        put(24, param.count);
        put(28, param.size);
        break;
    case ConfigValueKind::Unsupported:
        throw std::runtime_error(kUnsupportedConfigType);
    }
    PutBytes(image, sizeof image);
}

void ReplyEncoder::PutValuePart(const EPX_CONFIG_PARAM& param) {
    switch (KindOfConfigType(param.type)) {
    case ConfigValueKind::TextList:
        PutStringArray(param.value.texts, param.count);
        break;
    case ConfigValueKind::TextOrBuffer:
        // A count of 1 selects the text form, which has no presence byte. The decoder makes the
        // same choice from the count in the record image.
        if (param.count == 1)
            PutString(param.value.text);
        else
            PutBuffer(param.value.buffer, param.size);
        break;
    case ConfigValueKind::FourNumbers:
        break;
    case ConfigValueKind::Buffer:
        PutBuffer(param.value.buffer, param.size);
        break;
    case ConfigValueKind::BufferAndText:
        PutBuffer(param.value.buffer, param.size);
        PutString(param.extra.text);
        break;
    case ConfigValueKind::Unsupported:
        throw std::runtime_error(kUnsupportedConfigType);
    }
}

void ReplyEncoder::PutConfigParams(const ConfigParamList* list) {
    if (list == nullptr) {
        PutInt32(-1);
        return;
    }
    const int32_t count = list->count;
    if (count < 0) throw std::length_error("vector::reserve");
    if (count > 0 && list->params == nullptr)
        throw std::runtime_error("Configuration list of " + std::to_string(count) + " records without records");
    // Every type is checked before the first append, because a throw from PutRecordImage would
    // leave half a list in the reply.
    for (int32_t i = 0; i < count; ++i)
        if (KindOfConfigType(list->params[i].type) == ConfigValueKind::Unsupported)
            throw std::runtime_error(kUnsupportedConfigType);

    PutInt32(count);
    // With the count before them, these 12 zero bytes make up the 16-byte list header that the
    // decoder takes as one block.
    buffer_.resize(buffer_.size() + 12, '\0');
    PutByte(count > 0 ? 1 : 0);
    // All images go first, as one contiguous block, and only then each record's name and value, in
    // the same record order.
    for (int32_t i = 0; i < count; ++i) PutRecordImage(list->params[i]);
    for (int32_t i = 0; i < count; ++i) {
        PutString(list->params[i].name);
        PutValuePart(list->params[i]);
    }
}

void* ReplyEncoder::ReserveArray(size_t count, size_t elementSize) {
    if (count == 0 || elementSize == 0 || elementSize > sizeof(uint64_t))
        throw std::logic_error("ReserveArray: an array of no elements or of elements over 8 bytes");
    if (roomsReserved_ == kMaxRooms) throw std::logic_error("ReserveArray: more rooms than one reply holds");
    // Keeps the multiplication below from wrapping to a small size.
    if (count > SIZE_MAX / elementSize) throw std::bad_alloc();
    Room& room = rooms_[roomsReserved_];
    const size_t bytes = count * elementSize;
    if (room.capacity < bytes) {
        // Rounds up to whole 8-byte cells, which also align the room for any permitted element
        // size: three 4-byte elements are 12 bytes, so 2 cells and a capacity of 16.
        const size_t cells = (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t);
        room.storage = std::make_unique<uint64_t[]>(cells);  // zeroed
        room.capacity = cells * sizeof(uint64_t);
    } else if (room.used > 0) {
        // Left dirty by a reply that was never sent.
        std::memset(room.storage.get(), 0, room.used);
    }
    room.used = bytes;
    ++roomsReserved_;
    return room.storage.get();
}

void ReplyEncoder::PutReservedArray(const void* data) {
    if (data == nullptr) {
        PutByte(0);
        return;
    }
    for (size_t i = 0; i < roomsReserved_; ++i) {
        // Only the exact address that ReserveArray returned is accepted, not one inside the room.
        if (rooms_[i].storage.get() == data) {
            if (roomsPut_ == kMaxRooms) throw std::logic_error("PutReservedArray: room put twice");
            // Remembers how many bytes precede the room; later appends then come after it. The
            // contents are read when the pieces are gathered, so until then the room must stay
            // reserved and unchanged.
            placements_[roomsPut_++] = Placement{buffer_.size(), &rooms_[i]};
            return;
        }
    }
    throw std::logic_error("PutReservedArray: not a room reserved for this reply");
}

size_t ReplyEncoder::PayloadSize() const {
    size_t size = buffer_.size() - kLengthSlot;
    // The extra 1 is the presence byte, which ForEachPiece supplies and buffer_ does not hold. A
    // room of 12 bytes followed by an int32 gives 4 + 1 + 12 = 17.
    for (size_t i = 0; i < roomsPut_; ++i) size += 1 + placements_[i].room->used;
    return size;
}

std::vector<char> ReplyEncoder::Bytes() const {
    std::vector<char> bytes;
    bytes.reserve(kLengthSlot + PayloadSize());
    ForEachPiece([&bytes](const char* data, size_t size) { bytes.insert(bytes.end(), data, data + size); });
    return bytes;
}

void ReplyEncoder::FillLengthSlot() {
    const size_t payload = PayloadSize();
    if (payload > UINT32_MAX)
        throw std::runtime_error("Reply of " + std::to_string(payload) + " bytes does not fit one message");
    for (size_t i = 0; i < kLengthSlot; ++i) buffer_[i] = static_cast<char>((payload >> (8 * i)) & 0xFF);
}

void ReplyEncoder::Restart() {
    if (buffer_.capacity() > kKeptBufferBytes) {
        // Swapping with a fresh vector releases the large allocation, which a resize would keep.
        std::vector<char> fresh(kLengthSlot, '\0');
        buffer_.swap(fresh);
    } else {
        buffer_.resize(kLengthSlot);
    }
    // The rooms are zeroed now, while the reply travels, so that the next
    // request finds them ready.
    for (size_t i = 0; i < roomsReserved_; ++i) {
        Room& room = rooms_[i];
        if (room.capacity > kKeptBufferBytes) {
            room = Room{};
        } else {
            // Clearing the used bytes is enough, since the rest of the room is still zero; this is
            // what lets ReserveArray reuse it without clearing.
            std::memset(room.storage.get(), 0, room.used);
            room.used = 0;
        }
    }
    roomsReserved_ = 0;
    roomsPut_ = 0;
}

}  // namespace EPXRemoteProxy
