// Quillet: creates the debug engine and either serves its websocket
// interface (no arguments) or hands it the command line.
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "Debugger.h"
#include "PortLine.h"

namespace {

int ReportFailure(const std::string& text) {
    std::cerr << "Failed: " << text << std::endl;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A starter that has gone makes writes to it fail, not end the program
    // before its teardown.
    std::signal(SIGPIPE, SIG_IGN);
    Quillet::HoldClosedStandardOutput();
    std::shared_ptr<const Quillet::PollOutcome> pPollOutcome;
    try {
        Quillet::Debugger debugger;
        pPollOutcome = debugger.PollResult();
        if (argc == 1) {
            debugger.RunWebsocketServer();
        } else {
            debugger.RunWithArguments(argv[1], argc - 1, argv + 1);
        }
    } catch (const std::exception& e) {
        // The teardown has run by now (when the engine was created at all).
        return ReportFailure(e.what());
    }
    // The poll thread has ended: a failure of its call is reported too.
    if (pPollOutcome) {
        if (const auto failure = pPollOutcome->Failure()) return ReportFailure(*failure);
    }
    return 0;
}
