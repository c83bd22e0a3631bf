/*
 * Runs the engine's life cycle around one mutex: a caller starts the websocket server, another
 * thread may block in PollUntilStopped, and the closing calls end both. BeginShutdown bars later
 * starts and stops the server; FinishShutdown does the same again, may wait for serving to end,
 * then sets m_stopped and wakes the pollers. Stopping and waiting work on a copied shared_ptr with
 * the mutex released, so a slow server does not block other calls.
 */
#include "DebugEngine.h"

#include <boost/system/system_error.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Websocket.h"
#include "yv_xpcom/Standin.h"
#include "yv_xpcom/XpcomRuntime.h"

namespace dvdebugger {
namespace standin = yv_xpcom::standin;

namespace {

// After AbortOnHang: how long a shutdown waits for the websocket server.
constexpr auto kHangLimit = std::chrono::seconds(10);

// The listening port: YV_XPCOM_WS_PORT, else 0 (the system picks one).
bool ListeningPort(uint16_t& port, std::string& error) {
    const std::string setting = standin::Setting("YV_XPCOM_WS_PORT");
    port = 0;
    if (setting.empty()) return true;
    char* end = nullptr;
    const unsigned long value = std::strtoul(setting.c_str(), &end, 10);
    // With "80x" the parse ends at the x, so *end is not the terminator. "-1" needs its own test
    // because strtoul takes a minus sign and wraps the value; 65536 is one more than a 16-bit port
    // can hold.
    if (*end != '\0' || setting[0] == '-' || value > 65535) {
        error = "invalid websocket port \"" + setting + "\"";
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

// An empty text leaves the slot untouched, so a slot that was set to null before stays null.
void HandOut(char** slot, const std::string& text) {
    if (!text.empty()) *slot = YV_DV_NS_StrDup(text.c_str());
}

}  // namespace

DebugEngine::DebugEngine() { standin::RecordEvent("engine created"); }

DebugEngine::~DebugEngine() {
    // A Websocket handle shares the server and can outlive the engine; stopping it here lets a Run
    // still in progress return.
    StopServer();
    standin::RecordEvent("engine destroyed");
}

std::shared_ptr<WebsocketServer> DebugEngine::StopServer() {
    std::shared_ptr<WebsocketServer> server;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_server is copied, not cleared: a later start still finds it set and is refused.
        server = m_server;
    }
    if (server) server->Stop();
    return server;
}

nsresult DebugEngine::PollUntilStopped() {
    const nsresult rv = standin::EnterCall("PollUntilStopped");
    if (NS_FAILED(rv)) return rv;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate lets a poll that begins after FinishShutdown return at once, and sends
    // spurious wakeups back to waiting.
    m_stoppedChanged.wait(lock, [this] { return m_stopped; });
    lock.unlock();
    standin::RecordEvent("PollUntilStopped returned");
    return rv;
}

// The closing calls do their work also when a test makes them report a
// failure, so that their callers, who ignore the results, still stop.
nsresult DebugEngine::BeginShutdown() {
    const nsresult rv = standin::EnterCall("BeginShutdown");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before StopServer looks at m_server. A start holds the same mutex, so it has either
        // stored its server already, which is then stopped, or it sees this flag and is refused.
        m_shuttingDown = true;
    }
    StopServer();
    return rv;
}

nsresult DebugEngine::FinishShutdown() {
    const nsresult rv = standin::EnterCall("FinishShutdown");
    bool abortOnHang = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shuttingDown = true;
        abortOnHang = m_abortOnHang;
    }
    const auto server = StopServer();
    // A server that nobody runs counts as not serving, so the wait is over at once. The 10 seconds
    // leave room for the 2 seconds the server gives its connections to close.
    if (server && abortOnHang && !server->WaitUntilNotServing(kHangLimit)) {
        std::fputs("dvdebugger: the websocket server did not end; aborting\n", stderr);
        std::abort();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Changed under the mutex so that a poller cannot test the flag, miss the notification and
        // then sleep on.
        m_stopped = true;
    }
    m_stoppedChanged.notify_all();
    return rv;
}

nsresult DebugEngine::StartWebsocketInterface(PRBool secure, char** errorText,
                                              dvIWebsocket** websocket) {
    if (!errorText || !websocket) return NS_ERROR_NULL_POINTER;
    *errorText = nullptr;
    *websocket = nullptr;
    const nsresult rv = standin::EnterCall("StartWebsocketInterface", {{"secure", std::to_string(secure)}});
    // Test control: a text handed out with the result, whatever it is.
    HandOut(errorText, standin::Setting("YV_XPCOM_START_TEXT"));
    if (NS_FAILED(rv)) return rv;
    if (secure) {
        if (!*errorText) HandOut(errorText, "secure websockets are not offered");
        return NS_ERROR_INVALID_ARG;
    }
    // Test control: a success that hands out no object.
    if (standin::SettingOn("YV_XPCOM_NO_WEBSOCKET")) return rv;

    // Held until the server is stored, so two starts cannot both find m_server null and a shutdown
    // cannot slip in between.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string error;
    nsresult failure = NS_OK;
    uint16_t port = 0;
    if (m_shuttingDown) {
        error = "the engine is shutting down";
        failure = NS_ERROR_NOT_INITIALIZED;
    } else if (m_server) {
        error = "the websocket interface is already started";
        failure = NS_ERROR_ALREADY_INITIALIZED;
    } else if (!ListeningPort(port, error)) {
        failure = NS_ERROR_INVALID_ARG;
    } else {
        try {
            // The constructor already binds and listens, so a port in use shows up here. When it
            // throws, m_server stays null and a later start can try again.
            m_server = std::make_shared<WebsocketServer>(port);
        } catch (const boost::system::system_error& e) {
            error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + e.code().message();
            failure = NS_ERROR_FAILURE;
        }
    }
    if (failure != NS_OK) {
        if (!*errorText) HandOut(errorText, error);
        return failure;
    }
    auto* object = new Websocket(m_server);
    object->AddRef();
    *websocket = object;
    return rv;
}

nsresult DebugEngine::AbortOnHang() {
    const nsresult rv = standin::EnterCall("AbortOnHang");
    if (NS_FAILED(rv)) return rv;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_abortOnHang = true;
    return rv;
}

nsresult DebugEngine::ExecuteCommandLine(const char* first, int count, char** argv) {
    if (count < 0) return NS_ERROR_INVALID_ARG;
    if (count > 0 && !argv) return NS_ERROR_NULL_POINTER;
    // A count of 0 accepts a null argv, since the loop does not run. A count of 2 gives the fields
    // first, count, arg0 and arg1, with null strings recorded as empty.
    std::vector<standin::EventField> fields = {{"first", first ? first : ""},
                                               {"count", std::to_string(count)}};
    for (int i = 0; i < count; ++i) {
        fields.emplace_back("arg" + std::to_string(i), argv[i] ? argv[i] : "");
    }
    return standin::EnterCall("ExecuteCommandLine", fields);
}

}  // namespace dvdebugger
