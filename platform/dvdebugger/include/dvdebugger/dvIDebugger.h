// The debug engine's interfaces, as its component offers them.
#pragma once

#include "yv_xpcom/Xpcom.h"

// The engine's contract identifier at the component manager.
#define YV_DRAVIK_CONTRACTID "@yv/dravik-debugger;1"

// The engine's websocket interface: a server on the local machine.
class dvIWebsocket : public nsISupports {
public:
    static const nsIID& GetIID() {
        static const nsIID iid = {0x59760010, 0x0001, 0x4e51, {0x8a, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}};
        return iid;
    }
    // The port the server listens on.
    virtual nsresult GetPort(PRUint16* port) = 0;
    // Serves until a client asks the server to stop or the engine shuts
    // down. *errorText receives a text to free with YV_DV_NS_Free, or null.
    virtual nsresult Run(char** errorText) = 0;

protected:
    ~dvIWebsocket() = default;
};

class dvIDebugger : public nsISupports {
public:
    static const nsIID& GetIID() {
        static const nsIID iid = {0x59760011, 0x0001, 0x4e51, {0x8a, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11}};
        return iid;
    }
    // Blocks until the engine has stopped; may be called from any thread
    // while other calls are made.
    virtual nsresult PollUntilStopped() = 0;
    // Second closing call: the engine stops, PollUntilStopped returns.
    virtual nsresult FinishShutdown() = 0;
    // First closing call: ends the websocket server if it still serves.
    virtual nsresult BeginShutdown() = 0;
    // Starts the websocket server (listening on 127.0.0.1). *errorText
    // receives a text to free with YV_DV_NS_Free, or null; *websocket an
    // added reference to the server's object.
    virtual nsresult StartWebsocketInterface(PRBool secure, char** errorText,
                                             dvIWebsocket** websocket) = 0;
    // From now on a shutdown that does not end the websocket server within
    // a time limit aborts the process.
    virtual nsresult AbortOnHang() = 0;
    // Hands the engine a command line: its first argument, the number of
    // arguments and the arguments themselves (argv[0] is `first`).
    virtual nsresult ExecuteCommandLine(const char* first, int count, char** argv) = 0;

protected:
    ~dvIDebugger() = default;
};
