#include "Websocket.h"

#include <string>

#include "yv_xpcom/Standin.h"
#include "yv_xpcom/XpcomRuntime.h"

namespace dvdebugger {
namespace standin = yv_xpcom::standin;

Websocket::Websocket(std::shared_ptr<WebsocketServer> server) : m_server(std::move(server)) {}

Websocket::~Websocket() { standin::RecordEvent("websocket released"); }

nsresult Websocket::GetPort(PRUint16* port) {
    if (!port) return NS_ERROR_NULL_POINTER;
    const nsresult rv = standin::EnterCall("GetPort", {{"port", std::to_string(m_server->Port())}});
    if (NS_FAILED(rv)) return rv;
    // Test control: a success that leaves the port as the caller set it.
    if (!standin::SettingOn("YV_XPCOM_NO_PORT")) *port = m_server->Port();
    return rv;
}

nsresult Websocket::Run(char** errorText) {
    if (!errorText) return NS_ERROR_NULL_POINTER;
    *errorText = nullptr;
    nsresult rv = standin::EnterCall("Run");
    // Test control: a text handed out with the result, whatever it is.
    std::string text = standin::Setting("YV_XPCOM_RUN_TEXT");
    if (NS_SUCCEEDED(rv)) {
        const std::string error = m_server->Serve();
        standin::RecordEvent("Run returned", {{"error", error}});
        if (!error.empty()) {
            text = error;
            rv = NS_ERROR_FAILURE;
        }
    }
    if (!text.empty()) *errorText = YV_DV_NS_StrDup(text.c_str());
    return rv;
}

}  // namespace dvdebugger
