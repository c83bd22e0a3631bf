#include "Session.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "EPXFunctions.h"
#include "ExceptionLog.h"
#include "FunctionId.h"
#include "MessageReader.h"
#include "MessageWriter.h"
#include "RequestLayouts.h"

namespace EPXRemoteProxy {

namespace {

constexpr const char* kUnknownFunctionId = "unknown function id";
// What is sent for a failure that carries no text of its own.
constexpr const char* kUnknownFailure = "unknown failure";

void Handshake(MessageReader& in, MessageWriter& out, std::unique_ptr<EPXFunctions>& driver) {
    in.Receive();
    // Bytes after the path stay unread, so the next receive fails.
    driver = std::make_unique<EPXFunctions>(in.GetString());
    out.PutString("");
    out.Send();
}

[[noreturn]] void ServeRequests(MessageReader& in, MessageWriter& out, EPXFunctions& driver) {
    RequestBuffers buffers;
    for (;;) {
        in.Receive();
        const uint16_t id = in.GetUInt16();
        if (id >= kFunctionCount) throw std::runtime_error(kUnknownFunctionId);
        Request request{in, out, driver, buffers};
        kRequestHandlers[id](request);
        out.Send();
        buffers.Trim();
    }
}

// The end of every session: the driver library is closed first, then the
// text goes out after whatever the failed request had appended (or after
// the whole reply whose sending failed), then it is logged.
// The text is copied first: an exception object may live in the library.
void EndWithFailure(MessageWriter& out, std::unique_ptr<EPXFunctions>& driver, std::string text) {
    driver.reset();
    try {
        out.PutString(text.c_str());
        out.Send();
    } catch (...) {
        // The client is usually gone already.
    }
    LogSessionException(text.c_str());
}

}  // namespace

void RunSession(boost::asio::ip::tcp::socket& socket) {
    MessageReader in(socket);
    MessageWriter out(socket);
    std::unique_ptr<EPXFunctions> driver;
    try {
        Handshake(in, out, driver);
        ServeRequests(in, out, *driver);
    } catch (const std::exception& e) {
        EndWithFailure(out, driver, e.what());
    } catch (...) {
        EndWithFailure(out, driver, kUnknownFailure);
    }
}

}  // namespace EPXRemoteProxy
