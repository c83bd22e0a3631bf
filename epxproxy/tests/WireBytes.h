// Builds expected wire bytes by hand, independent of the codec under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class WireBytes {
public:
    WireBytes& u8(unsigned v) { bytes_.push_back(static_cast<char>(v)); return *this; }
    WireBytes& u16(uint16_t v) { return le(v, 2); }
    WireBytes& u32(uint32_t v) { return le(v, 4); }
    WireBytes& i32(int32_t v) { return le(static_cast<uint32_t>(v), 4); }
    WireBytes& u64(uint64_t v) { return le(v, 8); }
    WireBytes& zeros(size_t n) { bytes_.append(n, '\0'); return *this; }
    WireBytes& str(const std::string& s) { bytes_ += s; bytes_.push_back('\0'); return *this; }
    WireBytes& raw(const std::string& s) { bytes_ += s; return *this; }
    // A 48-byte EPX_CONFIG_PARAM image: type, id, count, size, the two value
    // numbers and the extra number at their offsets, zero elsewhere.
    WireBytes& record(int32_t type, int32_t id, int32_t count, int32_t size,
                      int32_t v32 = 0, int32_t v36 = 0, int32_t extra = 0) {
        i32(type).zeros(4 + 8).i32(id).zeros(4).i32(count).i32(size).i32(v32).i32(v36).i32(extra).zeros(4);
        return *this;
    }

    const std::string& str() const { return bytes_; }
    const char* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

private:
    WireBytes& le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    std::string bytes_;
};

// "01 00 FF" style, so that a failed comparison shows where the bytes part.
inline std::string Hex(const std::string& bytes) {
    std::string out;
    char cell[4];
    for (unsigned char c : bytes) {
        std::snprintf(cell, sizeof cell, "%02X ", c);
        out += cell;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

inline std::string Hex(const WireBytes& bytes) { return Hex(bytes.str()); }
