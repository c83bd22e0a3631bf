// Quillet::Debugger: owns the debug engine for the life of the launcher.
// The constructor creates the engine and starts the poll thread, which
// waits inside the engine until it stops; the destructor makes the two
// closing calls, joins the poll thread and only then releases the engine.
#pragma once

#include <boost/thread/thread.hpp>

#include <memory>

#include "PollOutcome.h"
#include "dvdebugger/dvIDebugger.h"
#include "yv_xpcom/nsCOMPtr.h"

namespace Quillet {

class Debugger {
public:
    Debugger();
    ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // Starts the engine's websocket interface, writes the port line and
    // serves until the websocket server ends.
    void RunWebsocketServer();
    // Hands the command line to the engine; its answer is not examined.
    void RunWithArguments(const char* first, int count, char** argv);

    // The poll thread's outcome; final once this object is destroyed.
    std::shared_ptr<const PollOutcome> PollResult() const { return m_pPollOutcome; }

private:
    void CreateDravik();

    boost::thread m_thread;
    nsCOMPtr<dvIDebugger> m_pDebugger;
    std::shared_ptr<PollOutcome> m_pPollOutcome;
};

}  // namespace Quillet
