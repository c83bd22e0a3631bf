// The debug engine component. Thread-safe: one thread may wait in
// PollUntilStopped while another makes every other call.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "WebsocketServer.h"
#include "dvdebugger/dvIDebugger.h"
#include "yv_xpcom/CountedObject.h"

namespace dvdebugger {

class DebugEngine final : public yv_xpcom::CountedObject<dvIDebugger> {
public:
    DebugEngine();

    nsresult PollUntilStopped() override;
    nsresult FinishShutdown() override;
    nsresult BeginShutdown() override;
    nsresult StartWebsocketInterface(PRBool secure, char** errorText,
                                     dvIWebsocket** websocket) override;
    nsresult AbortOnHang() override;
    nsresult ExecuteCommandLine(const char* first, int count, char** argv) override;

private:
    ~DebugEngine() override;

    // Ends the websocket server, if there is one; returns it.
    std::shared_ptr<WebsocketServer> StopServer();

    std::mutex m_mutex;
    std::condition_variable m_stoppedChanged;
    bool m_stopped = false;
    bool m_shuttingDown = false;
    bool m_abortOnHang = false;
    std::shared_ptr<WebsocketServer> m_server;
};

}  // namespace dvdebugger
