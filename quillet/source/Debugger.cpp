// The launcher's engine object: creation through the component runtime,
// the poll thread, websocket mode, argument mode and the teardown.
//
// Starters match the failure texts, which name the source line of each
// tested call: the tested calls stay on the lines they are on.
#include "Debugger.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "PortLine.h"
#include "XpcomFramework.h"
#include "yv_xpcom/XpcomRuntime.h"

namespace Quillet {

using XPCOMFramework::FetchXpcomString;

namespace {

// The poll thread's one call. It works on the reference it was handed at
// its start (never on the member) and keeps a failure for main, since an
// exception leaving a thread would end the process.
void PollUntilStopped(nsCOMPtr<dvIDebugger> m_pDebugger, std::shared_ptr<PollOutcome> pOutcome) {
    try {
        // The engine returns from this call once it has stopped.
        CHECK_XPCOM_CALL( m_pDebugger->PollUntilStopped() );
    } catch (const std::exception& e) {
        pOutcome->Fail(e.what());
    }
}

}  // namespace

Debugger::Debugger() : m_pPollOutcome(std::make_shared<PollOutcome>()) {
    CreateDravik();  // on a failure the member releases the engine: no closing calls
    m_thread = boost::thread(PollUntilStopped, m_pDebugger, m_pPollOutcome);
}

// Websocket mode. The server listens from the start call on, so a starter
// that reads the port line and connects at once waits in the backlog until
// Run serves it.
void Debugger::RunWebsocketServer() {
    // Each call's text replaces the one before; the text of a call that
    // failed is freed all the same.
    std::string sErrorMessage;
    nsCOMPtr<dvIWebsocket> pWebsocket;

    // The error text is taken over before the result is tested; an engine
    // that succeeds with a text has failed all the same. The flag asks for
    // a plain (not secure) websocket.
    CHECK_XPCOM_CALL( m_pDebugger->StartWebsocketInterface( PR_FALSE, FetchXpcomString( sErrorMessage ), getter_AddRefs( pWebsocket ) ) );
    if (!sErrorMessage.empty()) throw std::runtime_error(sErrorMessage);
    if (!pWebsocket) {
        throw std::runtime_error("StartWebsocketInterface succeeded but handed out no websocket object");
    }

    // An engine that succeeds without writing the port reports 0; the line
    // is flushed before Run, while the server already listens (or fails).
    PRUint16 port = 0;
    CHECK_XPCOM_CALL( pWebsocket->GetPort( &port ) );
    WritePortLine(port);

    // Blocks while the websocket server runs; returns when a client has
    // asked it to stop or the engine has shut it down.
    CHECK_XPCOM_CALL( pWebsocket->Run( FetchXpcomString( sErrorMessage ) ) );
    if (!sErrorMessage.empty()) throw std::runtime_error(sErrorMessage);

    // The server has ended normally. From here on the engine aborts the
    // process if its shutdown hangs; any failure above skips this call.
    // pWebsocket is released when this function returns, on every path,
    // and the last text is dropped with sErrorMessage.
    //
    // (The call goes to the engine, not to the websocket object: it is
    // about the engine's own shutdown, which the teardown begins.)
    CHECK_XPCOM_CALL( m_pDebugger->AbortOnHang() );
}

// Argument mode: the engine's answer is not examined.
void Debugger::RunWithArguments(const char* first, int count, char** argv) {
    m_pDebugger->ExecuteCommandLine(first, count, argv);
}

// The engine through the component runtime. The manager is released when
// this ends, on success and on failure; a creation that succeeds without
// an engine fails here, before any thread could call through it.
void Debugger::CreateDravik() {
    nsCOMPtr<nsIComponentManager> compMan;

    // The runtime's process-wide manager.
    CHECK_XPCOM_CALL( NS_GetComponentManager( getter_AddRefs( compMan ) ) );

    // The out-parameter form releases whatever m_pDebugger held before the
    // call; the manager stores the new engine's reference in it. The outer
    // object is null: the engine is not aggregated.
    CHECK_XPCOM_CALL( compMan->CreateInstanceByContractID( YV_DRAVIK_CONTRACTID, NULL, NS_GET_IID( dvIDebugger ), getter_AddRefs( m_pDebugger ) ) );
    if (!m_pDebugger) {
        throw std::runtime_error("CreateInstanceByContractID succeeded but created no debug engine");
    }
}

// The teardown: the closing calls let the poll thread's call return; the
// engine is released only after that thread has ended. Nothing leaves it.
Debugger::~Debugger() {
    try {
        nsCOMPtr<dvIDebugger> pDebugger = m_pDebugger;
        m_pDebugger = nullptr;
        pDebugger->BeginShutdown();
        pDebugger->FinishShutdown();
        m_thread.join();
    } catch (...) {
    }
}

}  // namespace Quillet
