// Framing over a real loopback connection: what goes out, what comes in and
// how each failure reads.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include "MessageReader.h"
#include "MessageWriter.h"
#include "WireBytes.h"
#include "WireLimits.h"

using namespace EPXRemoteProxy;
using boost::asio::ip::tcp;

namespace {

// Skips the four bytes at the front that are set aside for the length.
std::string Payload(const ReplyEncoder& encoder) {
    const std::vector<char> bytes = encoder.Bytes();
    return std::string(bytes.begin() + 4, bytes.end());
}

// A connected pair: `proxy` is the side under test, `peer` plays the client.
class Connection : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which the peer then reads from the acceptor.
    // Connecting before accepting works on one thread, because the listening socket queues the
    // connection. The acceptor closes when the constructor ends.
    Connection() : proxy(io), peer(io) {
        tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
        peer.connect(acceptor.local_endpoint());
        acceptor.accept(proxy);
    }

    void PeerSends(const std::string& bytes) { boost::asio::write(peer, boost::asio::buffer(bytes)); }
    // A frame is the payload's size as four bytes, low byte first, and then the payload.
    void PeerSendsFrame(const std::string& payload) {
        PeerSends(WireBytes().u32(static_cast<uint32_t>(payload.size())).raw(payload).str());
    }
    // Blocks until exactly this many bytes have come, so asking for more than was sent would hang
    // the test.
    std::string PeerReads(size_t count) {
        std::string bytes(count, '\0');
        boost::asio::read(peer, boost::asio::buffer(&bytes[0], count));
        return bytes;
    }

    // Returns the exception's text, so that a test can compare the whole message. A call that does
    // not throw gives a text that no expected message equals.
    template <typename Fn>
    static std::string ThrownText(Fn&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(nothing thrown)";
    }

    // Declared before the sockets that use it, so it is built first and destroyed last.
    boost::asio::io_context io;
    tcp::socket proxy;
    tcp::socket peer;
};

}  // namespace

TEST_F(Connection, RepliesAreFramedWithTheirPayloadLength) {
    MessageWriter writer(proxy);
    writer.Send();
    EXPECT_EQ(Hex(PeerReads(4)), "00 00 00 00") << "an empty reply";
    writer.PutString("");
    // An empty string is its terminator alone, so the payload is one byte long.
    writer.Send();
    EXPECT_EQ(Hex(PeerReads(5)), "01 00 00 00 00") << "the handshake's answer";
    writer.PutString(nullptr);
    writer.PutInt32(-2);
    writer.Send();
    // Five payload bytes: one for the string's terminator and four for -2, which is FE FF FF FF.
    EXPECT_EQ(Hex(PeerReads(9)), "05 00 00 00 00 FE FF FF FF") << "a null text arrives as an empty string";
    EXPECT_EQ(writer.Bytes().size(), 4u) << "after a send only the length slot is left";
}

TEST_F(Connection, OutArraysLeaveInTheirPlaceAndAreZeroForTheNextReply) {
    // More than the socket buffers take at once, so the send goes on while
    // the peer reads.
    constexpr size_t kWords = 65536;
    MessageWriter writer(proxy);
    // The room lies with the writer and is filled in place, then PutReservedArray puts it into the
    // reply at the current position.
    auto* words = static_cast<int32_t*>(writer.ReserveArray(kWords, sizeof(int32_t)));
    // A byte 1 goes ahead of the array's words, so the payload has 1 + 65536 * 4 + 4 = 262149
    // bytes.
    WireBytes expected = WireBytes().u8(1);
    for (size_t i = 0; i < kWords; ++i) {
        words[i] = static_cast<int32_t>(i * 2654435761u);
        expected.i32(words[i]);
    }
    writer.PutReservedArray(words);
    writer.PutInt32(-7);
    expected.i32(-7);
    // On one thread, Send could block on full socket buffers while nobody reads, and the test
    // would never end.
    std::thread sending([&] { writer.Send(); });
    const std::string header = PeerReads(4);
    const std::string payload = PeerReads(expected.size());
    sending.join();
    EXPECT_EQ(Hex(header), Hex(WireBytes().u32(static_cast<uint32_t>(expected.size())).str()));
    // Compared as a bool, so that a failure does not print two texts of 256 KiB.
    EXPECT_TRUE(payload == expected.str()) << "the words arrived out of place";
    // The same size is asked for again, so leftover words of the first reply would show up here.
    auto* again = static_cast<int32_t*>(writer.ReserveArray(kWords, sizeof(int32_t)));
    size_t nonzero = 0;
    for (size_t i = 0; i < kWords; ++i) nonzero += again[i] != 0;
    EXPECT_EQ(nonzero, 0u) << "the next reply's room still holds the last reply's words";
}

TEST_F(Connection, RequestsAreReceivedOneFrameAtATime) {
    MessageReader reader(proxy);
    // All three frames are sent before the first Receive, so a reader that took more than one
    // frame at a time would mix them up.
    PeerSendsFrame(WireBytes().u16(44).str("status").str());
    PeerSendsFrame("");
    PeerSendsFrame(WireBytes().u16(9).u64(7).str());

    reader.Receive();
    EXPECT_EQ(reader.GetUInt16(), 44);
    EXPECT_STREQ(reader.GetString(), "status");
    EXPECT_TRUE(reader.AtEnd());
    reader.Receive();
    EXPECT_TRUE(reader.AtEnd()) << "an empty message";
    reader.Receive();
    EXPECT_EQ(reader.GetUInt16(), 9);
    EXPECT_EQ(reader.GetU64(), 7u);
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST_F(Connection, LargeFramesArriveWholeAndTheBufferIsReused) {
    // Above the reader's growth step, so the payload arrives in several reads.
    std::string large(3 * 1024 * 1024 + 5, '\0');
    // i * 7 alone repeats every 256 bytes. Adding i / 4096 shifts the pattern from block to block,
    // so swapped blocks are noticed.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4096);
    const std::string small = WireBytes().u16(52).u64(9).str();
    // The peer writes on its own thread, because the first frame can fill the socket buffers and
    // block until the reader takes bytes out.
    std::thread client([&] {
        PeerSendsFrame(large);
        PeerSendsFrame(small);
        PeerSendsFrame(large.substr(0, 2 * 1024 * 1024));
    });
    MessageReader reader(proxy);
    std::string received[3];
    for (std::string& payload : received) {
        reader.Receive();
        const size_t size = reader.Remaining();
        // The payload is copied out before the next Receive, which may overwrite the reader's
        // buffer. Reading all that remains also lets that Receive go ahead.
        payload.assign(reader.GetBytes(size), size);
    }
    client.join();
    EXPECT_TRUE(received[0] == large) << received[0].size();
    EXPECT_EQ(Hex(received[1]), Hex(small));
    EXPECT_TRUE(received[2] == large.substr(0, 2 * 1024 * 1024)) << received[2].size();
}

TEST_F(Connection, UnreadArgumentsFailTheNextReceiveBeforeItReads) {
    MessageReader reader(proxy);
    // The trailing byte 0xEE is the argument that stays unread.
    PeerSendsFrame(WireBytes().str("driver.so").u8(0xEE).str());
    PeerSendsFrame(WireBytes().u16(9).u64(1).str());

    reader.Receive();
    EXPECT_STREQ(reader.GetString(), "driver.so");
    EXPECT_EQ(ThrownText([&] { reader.Receive(); }), "Failed to fetch all arguments from previous call");
    // The second frame is still waiting in the socket, untouched.
    EXPECT_EQ(proxy.available(), 4u + 10u);
}

TEST_F(Connection, APeerThatClosesEndsTheReceive) {
    MessageReader reader(proxy);
    peer.close();
    EXPECT_EQ(ThrownText([&] { reader.Receive(); }), "read: End of file");
}

TEST_F(Connection, APeerThatClosesInsideAFrameEndsTheReceive) {
    MessageReader reader(proxy);
    // Ten bytes are announced but only three follow. The connection's end is reported just as it
    // is between frames, and no partial message is handed out.
    PeerSends(WireBytes().u32(10).raw("abc").str());
    peer.close();
    EXPECT_EQ(ThrownText([&] { reader.Receive(); }), "read: End of file");
}

TEST_F(Connection, AnOverlongFrameIsRefusedWithoutReadingIt) {
    MessageReader reader(proxy);
    // One byte over the limit of 256 MiB, the smallest length that is refused.
    PeerSends(WireBytes().u32(kMaxPayloadBytes + 1).raw("abcd").str());
    EXPECT_EQ(ThrownText([&] { reader.Receive(); }),
              "Message length 268435457 above the limit of 268435456 bytes");
    // Only the length was taken from the socket, so the four bytes behind it are still there.
    EXPECT_EQ(proxy.available(), 4u) << "the payload is not read";
    PeerSends(WireBytes().u32(0xFFFFFFFF).str());
}

TEST_F(Connection, ALargeAnnouncedFrameThatNeverArrivesFailsCleanly) {
    // 200 MiB announced, a few bytes sent: the reader must fail on the closed
    // connection, not wait for or set aside the rest.
    MessageReader reader(proxy);
    PeerSends(WireBytes().u32(200u * 1024 * 1024).raw("only this").str());
    peer.close();
    EXPECT_EQ(ThrownText([&] { reader.Receive(); }), "read: End of file");
}

TEST_F(Connection, AFailedSendKeepsTheReplySoTheErrorTextFollowsIt) {
    MessageWriter writer(proxy);
    proxy.shutdown(tcp::socket::shutdown_send);  // every write now fails, without SIGPIPE
    writer.PutUInt32(0x11223344);
    const std::string text = ThrownText([&] { writer.Send(); });
    EXPECT_EQ(text, "write: Broken pipe");
    writer.PutString("write: Broken pipe");
    // The number put in before the failed send is still in front, and the error text is added
    // behind it. A successful send would have cleared it.
    EXPECT_EQ(Hex(Payload(writer)),
              Hex(WireBytes().u32(0x11223344).str("write: Broken pipe")));
}
