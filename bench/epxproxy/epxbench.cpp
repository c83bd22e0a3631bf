// Load generator for the epxproxy benchmark, and the bare loopback echo that
// serves as its baseline.
//
//   epxbench echo
//       Serves on a system-chosen loopback port (printed as one line), one
//       thread per connection. The first frame of a connection gives the
//       reply payload size (4 bytes); every later frame is answered with a
//       frame of that size. Framing only: nothing is decoded or computed.
//   epxbench proxy <port> <driver-path> <words> <sessions> <seconds>
//   epxbench echo-client <port> <words> <sessions> <seconds>
//       Round trips of EPX_READMEM requests of <words> words (or frames of the
//       same request and reply sizes, against the echo) on <sessions>
//       connections at once for <seconds>. Prints "<round trips> <seconds>".
//   epxbench idle <port> <driver-path> <sessions>
//       Opens <sessions> sessions, prints "ready", and holds them until its
//       standard input ends.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads errno, so it belongs directly after the system call that failed.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Owns one descriptor and closes it in the destructor. It can be moved but not copied, and a
// moved-from socket holds -1, so two objects never close the same descriptor.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Socket(const Socket&) = delete;
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

    void WriteAll(const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            // send may take only part of the data, so the loop advances by what was accepted.
            // MSG_NOSIGNAL makes a closed peer an error return here instead of a SIGPIPE that
            // would end the process.
            const ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
            if (n <= 0) Fail("send");
            p += n;
            size -= static_cast<size_t>(n);
        }
    }
    // False at a clean end of the stream before the first byte.
    bool ReadAll(void* data, size_t size) {
        char* p = static_cast<char*>(data);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::recv(fd_, p + done, size - done, 0);
            // An end of stream counts as clean only while nothing has arrived. After 2 of 4 bytes,
            // say, the same zero result goes on to Fail, because the peer stopped in the middle of
            // a unit.
            if (n == 0 && done == 0) return false;
            if (n <= 0) Fail("recv");
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // One frame's payload into `payload`; false at the end of the stream.
    bool ReadFrame(std::vector<char>& payload) {
        // The prefix is read straight into an integer, so the host must be little-endian like the
        // frame format.
        uint32_t length = 0;
        if (!ReadAll(&length, 4)) return false;
        // A vector reused from call to call keeps its capacity, so equal-sized replies cost no new
        // allocation after the first.
        payload.resize(length);
        // The prefix promised a payload, so an end of stream here is an error and not a false
        // return. A length of zero skips the read and gives an empty payload with true.
        if (length > 0 && !ReadAll(payload.data(), length)) throw std::runtime_error("short frame");
        return true;
    }

private:
    int fd_;
};

Socket Connect(uint16_t port) {
    Socket s(::socket(AF_INET, SOCK_STREAM, 0));
    if (s.fd() < 0) Fail("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Fail("connect");
    // Turns off Nagle's algorithm. Otherwise small frames could be held back waiting for an
    // acknowledgement, and the round trips would measure that delay.
    int one = 1;
    ::setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

// A frame: the 4-byte little-endian length, then the payload.
class Frame {
public:
    // Reserves four bytes for the length, which Bytes fills in once the payload is known.
    Frame() : bytes_(4, 0) {}
    template <typename T>
    Frame& Put(T value) {
        // Appends the value's bytes in host order with no padding. Callers name T explicitly
        // because it sets the width on the wire: Put<uint16_t>(47) adds two bytes, while a plain
        // Put(47) would add four.
        const char* p = reinterpret_cast<const char*>(&value);
        bytes_.insert(bytes_.end(), p, p + sizeof value);
        return *this;
    }
    Frame& PutString(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        // The terminating zero is part of the payload, so an empty string still takes one byte.
        bytes_.push_back('\0');
        return *this;
    }
    Frame& Pad(size_t count) {
        bytes_.insert(bytes_.end(), count, '\0');
        return *this;
    }
    // Writes the payload length over the reserved bytes, without counting those four: "bench"
    // alone gives 10 bytes with a length of 6. The result refers to the frame's own storage, so
    // the frame must outlive its use.
    const std::vector<char>& Bytes() {
        const uint32_t length = static_cast<uint32_t>(bytes_.size() - 4);
        std::memcpy(bytes_.data(), &length, 4);
        return bytes_;
    }

private:
    std::vector<char> bytes_;
};

// Sums to 22 bytes and must follow the field widths in ReadMemRequest, since the echo client pads
// its frames to this size.
constexpr size_t kReadMemRequestSize = 2 + 4 + 8 + 4 + 4;
// For 16 words this is 1 + 64 + 4 = 69 bytes. The count is widened before the multiplication so
// that a large one does not wrap in 32 bits.
size_t ReadMemReplySize(uint32_t words) { return 1 + 4 * static_cast<size_t>(words) + 4; }

// A session of the proxy with a target initialised; returns the handle.
uint64_t OpenTarget(Socket& s, const std::string& driver) {
    // Two exchanges in fixed order: the driver path, answered with one byte, then the init
    // request, answered with twelve. An end of stream or a reply of another size throws.
    std::vector<char> reply;
    Frame helloFrame;
    const auto& hello = helloFrame.PutString(driver).Bytes();
    s.WriteAll(hello.data(), hello.size());
    if (!s.ReadFrame(reply) || reply.size() != 1) throw std::runtime_error("handshake refused");
    Frame init;
    // The order and explicit types of these calls are the wire layout of the request, so changing
    // either shifts every field after it.
    init.Put<uint16_t>(37).Put<int32_t>(1).PutString("bench").Put<uint32_t>(0).PutString("").Put<uint32_t>(0);
    init.Put<int32_t>(0).Put<int32_t>(0);
    const auto& bytes = init.Bytes();
    s.WriteAll(bytes.data(), bytes.size());
    if (!s.ReadFrame(reply) || reply.size() != 12) throw std::runtime_error("EPX_INIT failed");
    uint64_t handle;
    // The handle is the first 8 of the 12 bytes. memcpy avoids reading a 64-bit value through a
    // char pointer.
    std::memcpy(&handle, reply.data(), 8);
    return handle;
}

std::vector<char> ReadMemRequest(uint64_t handle, uint32_t words) {
    Frame f;
    f.Put<uint16_t>(47).Put<uint32_t>(words).Put<uint64_t>(handle).Put<uint32_t>(0).Put<int32_t>(0);
    // Returned as a copy, since the frame ends with this function: 26 bytes, the prefix and 22 of
    // payload.
    return f.Bytes();
}

// Runs `sessions` loops of request/reply for `seconds`; returns the count.
template <typename Open>
uint64_t Drive(int sessions, double seconds, size_t replySize, Open open) {
    // The workers use these variables by reference, so every thread must be joined before the
    // function returns.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> total{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes only its own slot and needs no lock.
    std::vector<std::string> errors(sessions);
    for (int i = 0; i < sessions; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, i] {
            try {
                std::vector<char> request;
                // The callback returns a connected socket and fills in the request. It runs before
                // the start barrier, so opening a session is not part of the timed period.
                Socket s = open(request);
                std::vector<char> reply;
                // Start barrier: no session sends requests until all have been set up, so the load
                // has its full width from the first round trip.
                ready.fetch_add(1);
                while (ready.load() < sessions) std::this_thread::yield();
                // Counted locally and added once at the end, which keeps the threads from
                // contending for one atomic on every round trip.
                uint64_t count = 0;
                // The flag is looked at between round trips, so one already begun is finished and
                // counted. Relaxed order is enough because the flag publishes no other data.
                while (!stop.load(std::memory_order_relaxed)) {
                    s.WriteAll(request.data(), request.size());
                    if (!s.ReadFrame(reply) || reply.size() != replySize) throw std::runtime_error("bad reply");
                    ++count;
                }
                total.fetch_add(count);
            } catch (const std::exception& e) {
                errors[i] = e.what();
                // A failed session must still count as ready, or the others would wait at the
                // barrier forever. If it fails after its own increment, the total passes the
                // session count, which the less-than tests allow.
                ready.fetch_add(1);
            }
        });
    }
    while (ready.load() < sessions) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    // Joining comes before reading the errors and the total, which are complete only when the
    // workers have ended.
    for (auto& t : threads) t.join();
    // One failed session discards the whole result, because the load was then not the one asked
    // for.
    for (const auto& e : errors)
        if (!e.empty()) throw std::runtime_error(e);
    return total.load();
}

// Takes the socket by value, so the connection closes on every way out, exceptions included.
void ServeEcho(Socket s) {
    std::vector<char> payload;
    if (!s.ReadFrame(payload) || payload.size() != 4) return;
    uint32_t replySize;
    std::memcpy(&replySize, payload.data(), 4);
    // Built once and sent unchanged for every request, so the loop costs only framing and socket
    // calls. A size of 69 gives a 73-byte buffer.
    std::vector<char> reply(4 + replySize, 0);
    std::memcpy(reply.data(), &replySize, 4);
    while (s.ReadFrame(payload)) s.WriteAll(reply.data(), reply.size());
}

int Echo() {
    Socket listener(::socket(AF_INET, SOCK_STREAM, 0));
    // The port stays zero, which lets the system choose; getsockname then reads the choice back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Fail("bind");
    if (::listen(listener.fd(), 128) != 0) Fail("listen");
    socklen_t len = sizeof addr;
    ::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&addr), &len);
    // Printed after listen and flushed, so a client that reads the port can connect at once.
    std::cout << ntohs(addr.sin_port) << std::endl;
    for (;;) {
        const int fd = ::accept(listener.fd(), nullptr, nullptr);
        if (fd < 0) Fail("accept");
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The thread gets its own copy of the descriptor and wraps it in a Socket there.
        // Exceptions are swallowed because one leaving a thread would end the whole process, with
        // all its connections.
        std::thread([fd] {
            try {
                ServeEcho(Socket(fd));
            } catch (const std::exception&) {
            }
        }).detach();
    }
}

int Run(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "echo") return Echo();
    if (mode == "proxy" && argc == 7) {
        const uint16_t port = static_cast<uint16_t>(std::stoi(argv[2]));
        const std::string driver = argv[3];
        const uint32_t words = static_cast<uint32_t>(std::stoul(argv[4]));
        const double seconds = std::stod(argv[6]);
        // The callback runs on several threads at once, so it only reads what it captures and
        // writes only to the request it is given.
        const uint64_t n = Drive(std::stoi(argv[5]), seconds, ReadMemReplySize(words), [&](std::vector<char>& request) {
            Socket s = Connect(port);
            // The handle comes from this connection's own session, so each request is built
            // separately.
            request = ReadMemRequest(OpenTarget(s, driver), words);
            return s;
        });
        std::cout << n << " " << seconds << std::endl;
        return 0;
    }
    if (mode == "echo-client" && argc == 6) {
        const uint16_t port = static_cast<uint16_t>(std::stoi(argv[2]));
        const uint32_t words = static_cast<uint32_t>(std::stoul(argv[3]));
        const double seconds = std::stod(argv[5]);
        const size_t replySize = ReadMemReplySize(words);
        const uint64_t n = Drive(std::stoi(argv[4]), seconds, replySize, [&](std::vector<char>& request) {
            Socket s = Connect(port);
            Frame setup;
            const auto& bytes = setup.Put<uint32_t>(static_cast<uint32_t>(replySize)).Bytes();
            // ServeEcho sends no answer to this first frame, so nothing is read back before the
            // round trips start.
            s.WriteAll(bytes.data(), bytes.size());
            Frame padded;
            // Zeros of the same length as a proxy request, so both modes move the same number of
            // bytes.
            request = padded.Pad(kReadMemRequestSize).Bytes();
            return s;
        });
        std::cout << n << " " << seconds << std::endl;
        return 0;
    }
    if (mode == "idle" && argc == 5) {
        const uint16_t port = static_cast<uint16_t>(std::stoi(argv[2]));
        // Keeps the connections open until the function returns.
        std::vector<Socket> sessions;
        for (int i = 0; i < std::stoi(argv[4]); ++i) {
            sessions.push_back(Connect(port));
            OpenTarget(sessions.back(), argv[3]);
        }
        std::cout << "ready" << std::endl;
        std::string line;
        // The lines are ignored; only the end of input stops the wait.
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    std::cerr << "usage: epxbench echo | proxy <port> <driver> <words> <sessions> <seconds> | "
                 "echo-client <port> <words> <sessions> <seconds> | idle <port> <driver> <sessions>\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Run returns 2 for a usage error. Exceptions, including those for arguments that are not
        // numbers, end in 1.
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "epxbench: " << e.what() << "\n";
        return 1;
    }
}
