// Decodes the fields of one request payload, front to back, with a cursor.
//
// Every getter first checks that its field lies wholly inside the payload and
// throws std::runtime_error otherwise, so nothing is read past the payload and
// a malformed request fails before any driver call. Counts and sizes taken
// from the request are compared as unsigned 64-bit values, and element counts
// are held to kMaxElementCount (WireLimits.h).
//
// Strings and byte buffers are used where they lie in the payload (char has no
// alignment). Tables of text pointers, configuration lists and the data words
// of a write request are copied into aligned storage owned by this request.
// Everything a getter returns stays valid until the next message replaces the
// payload (MessageReader::Receive or Load), that is until the reply is sent.
//
//   decoder.Load(bytes, size);                 // or MessageReader::Receive()
//   uint16_t id = decoder.GetUInt16();
//   uint32_t n = decoder.GetUInt32();
//   uint64_t handle = decoder.GetU64();
//   char* text = decoder.GetString();
//   int32_t* data = decoder.GetFlag() ? decoder.GetInt32Array(n) : nullptr;
//   const char** names = decoder.GetStringArray(n);  // null: absent/empty forms
//   ConfigParamList* list = decoder.GetConfigParams();  // null for the null list
//
// MessageReader (MessageReader.h) adds the socket side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "EpxDriver.h"
#include "RequestStorage.h"

namespace EPXRemoteProxy {

class RequestDecoder {
public:
    RequestDecoder() = default;
    RequestDecoder(const RequestDecoder&) = delete;
    RequestDecoder& operator=(const RequestDecoder&) = delete;

    // Takes a payload as a received message would: the cursor goes to its
    // start and what the previous request decoded is released.
    void Load(const void* data, size_t size);

    uint16_t GetUInt16();
    uint64_t GetU64();
    int32_t GetInt32();
    uint32_t GetUInt32();
    uint8_t GetFlag();  // any non-zero value means present or true

    // The zero-terminated text at the cursor, in place; the cursor moves past
    // its terminating zero.
    char* GetString();
    // The next count bytes, in place (unaligned: copy them into a record).
    const char* GetBytes(size_t count);
    // The next count x 4 bytes as count aligned 32-bit values (a copy; never
    // null, also for a count of 0).
    int32_t* GetInt32Array(uint32_t count);

    // A StringArray of count strings: the table of texts, or null for the
    // absent and the empty forms.
    const char** GetStringArray(uint32_t count);
    // A ConfigParamList: the list, or null for the null list.
    ConfigParamList* GetConfigParams();

    size_t Remaining() const { return payload_.size() - cursor_; }
    bool AtEnd() const { return cursor_ == payload_.size(); }

protected:
    // For MessageReader: drop the payload and what was decoded from it.
    void Discard();

    std::vector<char> payload_;
    size_t cursor_ = 0;

private:
    const char* Take(size_t count, const char* field);
    char* TakeOptionalBuffer(int32_t size);
    EPX_CONFIG_PARAM DecodeRecordImage(const char* image);
    void DecodeValuePart(EPX_CONFIG_PARAM& param);

    RequestStorage storage_;
};

}  // namespace EPXRemoteProxy
