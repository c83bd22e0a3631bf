#include "MessageReader.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <boost/asio/read.hpp>

#include "WireIoError.h"
#include "WireLimits.h"

namespace EPXRemoteProxy {

namespace {
// Bytes by which the payload buffer grows while a large message arrives.
constexpr size_t kReadChunk = 1024 * 1024;
}  // namespace

void MessageReader::ReadExactly(char* into, size_t count) {
    boost::system::error_code error;
    boost::asio::read(socket_, boost::asio::buffer(into, count), error);
    if (error) throw WireIoError("read", error);
}

void MessageReader::Receive() {
    if (!AtEnd()) throw std::runtime_error("Failed to fetch all arguments from previous call");
    Discard();

    char header[4];
    ReadExactly(header, sizeof header);
    uint32_t length = 0;
    for (size_t i = 0; i < sizeof header; ++i) length |= uint32_t{static_cast<unsigned char>(header[i])} << (8 * i);
    if (length > kMaxPayloadBytes)
        throw std::runtime_error("Message length " + std::to_string(length) + " above the limit of " +
                                 std::to_string(kMaxPayloadBytes) + " bytes");

    // The cursor stays at the end of what has arrived until the whole payload
    // is in, so a failed read leaves no half message to decode.
    size_t have = 0;
    while (have < length) {
        const size_t step = payload_.capacity() >= length
                                ? length - have
                                : std::min<size_t>(length - have, std::max(have, kReadChunk));
        payload_.resize(have + step);
        cursor_ = payload_.size();
        ReadExactly(payload_.data() + have, step);
        have += step;
    }
    cursor_ = 0;
}

}  // namespace EPXRemoteProxy
