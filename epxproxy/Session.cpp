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
    for (;;) {
        in.Receive();
        const uint16_t id = in.GetUInt16();
        if (id >= kFunctionCount) throw std::runtime_error(kUnknownFunctionId);
        Request request{in, out, driver};
        kRequestHandlers[id](request);
        out.Send();
    }
}

// The text of a failure, copied while its exception object is alive
// (empty when even that copy fails).
std::string TextOf(const char* text) noexcept {
    try {
        return text != nullptr ? text : kUnknownFailure;
    } catch (...) {
        return std::string();
    }
}

// The end of every session: the driver library is closed first, then the
// text goes out after whatever the failed request had appended (or after
// the whole reply whose sending failed), then it is logged.
void EndWithFailure(MessageWriter& out, std::unique_ptr<EPXFunctions>& driver, const char* text) {
    driver.reset();
    try {
        out.PutString(text);
        out.Send();
    } catch (...) {
        // The client is usually gone already.
    }
    LogSessionException(text);
}

}  // namespace

void RunSession(boost::asio::ip::tcp::socket& socket) {
    MessageReader in(socket);
    MessageWriter out(socket);
    std::unique_ptr<EPXFunctions> driver;
    // Only the text is taken inside the handlers: the exception object may be
    // of a type that the driver defines, whose destructor is the driver's
    // code, so the handler is left (and the object destroyed) before the
    // driver library is closed.
    std::string text = kUnknownFailure;
    try {
        Handshake(in, out, driver);
        ServeRequests(in, out, *driver);
    } catch (const std::exception& e) {
        text = TextOf(e.what());
    } catch (...) {
    }
    EndWithFailure(out, driver, text.c_str());
}

}  // namespace EPXRemoteProxy
