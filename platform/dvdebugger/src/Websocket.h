// The websocket object the engine hands out: a counted handle on its
// websocket server.
#pragma once

#include <memory>

#include "WebsocketServer.h"
#include "dvdebugger/dvIDebugger.h"
#include "yv_xpcom/CountedObject.h"

namespace dvdebugger {

class Websocket final : public yv_xpcom::CountedObject<dvIWebsocket> {
public:
    explicit Websocket(std::shared_ptr<WebsocketServer> server);

    nsresult GetPort(PRUint16* port) override;
    nsresult Run(char** errorText) override;

private:
    ~Websocket() override;

    std::shared_ptr<WebsocketServer> m_server;
};

}  // namespace dvdebugger
