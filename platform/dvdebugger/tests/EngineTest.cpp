// The engine as its callers reach it: created through the component
// runtime, one thread blocked in it while another calls.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "dvdebugger/dvIDebugger.h"
#include "yv_xpcom/XpcomRuntime.h"
#include "yv_xpcom/nsCOMPtr.h"

namespace {

using namespace std::chrono_literals;

// Uses EXPECT because gtest's ASSERT macros need a function that returns void; the tests check the
// returned pointer where they depend on it.
nsCOMPtr<dvIDebugger> CreateEngine() {
    nsCOMPtr<nsIComponentManager> manager;
    EXPECT_EQ(YV_DV_NS_GetComponentManager(getter_AddRefs(manager)), NS_OK);
    nsCOMPtr<dvIDebugger> engine;
    EXPECT_EQ(manager->CreateInstanceByContractID(YV_DRAVIK_CONTRACTID, nullptr, NS_GET_IID(dvIDebugger),
                                                  getter_AddRefs(engine)),
              NS_OK);
    return engine;
}

// Takes a text the engine handed out.
std::string Take(char* text) {
    // Copies the text before freeing it. Null becomes an empty string, so "no text" can be
    // compared like any other text.
    std::string taken = text ? text : "";
    YV_DV_NS_Free(text);
    return taken;
}

TEST(DebugEngine, WrongInterfaceIsRefused) {
    nsCOMPtr<nsIComponentManager> manager;
    ASSERT_EQ(YV_DV_NS_GetComponentManager(getter_AddRefs(manager)), NS_OK);
    // Starts out non-null, so the last check shows that a refused creation clears the result.
    void* result = &manager;
    EXPECT_EQ(manager->CreateInstanceByContractID(YV_DRAVIK_CONTRACTID, nullptr, NS_GET_IID(dvIWebsocket),
                                                  &result),
              NS_ERROR_NO_INTERFACE);
    EXPECT_EQ(result, nullptr);
}

TEST(DebugEngine, ClosingCallsEndThePollOfAnotherThread) {
    nsCOMPtr<dvIDebugger> engine = CreateEngine();
    ASSERT_TRUE(engine);
    // The lambda captures its own nsCOMPtr, which keeps the engine referenced for as long as the
    // polling thread uses it.
    auto poll = std::async(std::launch::async, [engine] { return engine->PollUntilStopped(); });
    // A timeout is the wanted outcome: the poll must still be blocked while nobody has closed the
    // engine.
    EXPECT_EQ(poll.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(engine->BeginShutdown(), NS_OK);
    EXPECT_EQ(engine->FinishShutdown(), NS_OK);
    ASSERT_EQ(poll.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(poll.get(), NS_OK);
    // A stopped engine returns from a poll at once.
    EXPECT_EQ(engine->PollUntilStopped(), NS_OK);
}

TEST(DebugEngine, ShutdownEndsAServingWebsocket) {
    nsCOMPtr<dvIDebugger> engine = CreateEngine();
    char* text = nullptr;
    nsCOMPtr<dvIWebsocket> websocket;
    ASSERT_EQ(engine->StartWebsocketInterface(PR_FALSE, &text, getter_AddRefs(websocket)), NS_OK);
    EXPECT_EQ(text, nullptr);
    ASSERT_TRUE(websocket);
    PRUint16 port = 0;
    EXPECT_EQ(websocket->GetPort(&port), NS_OK);
    // Unless a port is configured, the server binds port 0; a nonzero answer shows that the number
    // really bound is reported, even before Run.
    EXPECT_NE(port, 0);

    // Run blocks while the server serves, so it needs a thread of its own. The text is taken there
    // too, which turns the result into plain values that can be compared.
    auto run = std::async(std::launch::async, [websocket] {
        char* runText = nullptr;
        const nsresult rv = websocket->Run(&runText);
        return std::make_pair(rv, Take(runText));
    });
    EXPECT_EQ(run.wait_for(100ms), std::future_status::timeout);
    // The first closing call alone must end Run; FinishShutdown comes only after the result has
    // been checked. No client is connected, so there is no session to wait for.
    EXPECT_EQ(engine->BeginShutdown(), NS_OK);
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(run.get(), std::make_pair(NS_OK, std::string()));
    // It served once: a second Run says so.
    EXPECT_EQ(websocket->Run(&text), NS_ERROR_FAILURE);
    EXPECT_EQ(Take(text), "the websocket server has already run");
    engine->FinishShutdown();
}

TEST(DebugEngine, StartIsRefusedWhenItCannotServe) {
    nsCOMPtr<dvIDebugger> engine = CreateEngine();
    char* text = nullptr;
    nsCOMPtr<dvIWebsocket> first;
    ASSERT_EQ(engine->StartWebsocketInterface(PR_FALSE, &text, getter_AddRefs(first)), NS_OK);

    // The first server exists in every row, so the rows also fix the order of the checks: secure
    // is refused before the state is looked at, and a shutdown is reported ahead of "already
    // started". The shutdown row has to come last, because the engine does not leave that state.
    struct Case {
        PRBool secure;
        bool shutDown;
        nsresult expected;
        const char* text;
    } const cases[] = {
        {PR_TRUE, false, NS_ERROR_INVALID_ARG, "secure websockets are not offered"},
        {PR_FALSE, false, NS_ERROR_ALREADY_INITIALIZED, "the websocket interface is already started"},
        {PR_FALSE, true, NS_ERROR_NOT_INITIALIZED, "the engine is shutting down"},
    };
    for (const auto& c : cases) {
        if (c.shutDown) engine->BeginShutdown();
        nsCOMPtr<dvIWebsocket> again;
        // The same text variable serves every row. The call sets it to null before anything else
        // can fail, so a pointer freed in the row before is not freed again.
        EXPECT_EQ(engine->StartWebsocketInterface(c.secure, &text, getter_AddRefs(again)), c.expected);
        EXPECT_EQ(Take(text), c.text);
        EXPECT_FALSE(again);
    }
    // The first server was stopped before it ran: Run returns at once.
    EXPECT_EQ(first->Run(&text), NS_OK);
    // Run must have cleared the variable, which still held the address of the last text freed in
    // the loop.
    EXPECT_EQ(text, nullptr);
    engine->FinishShutdown();
}

TEST(DebugEngine, CommandLineIsChecked) {
    nsCOMPtr<dvIDebugger> engine = CreateEngine();
    char arg[] = "x";
    // Ends with a null entry as main's argv does; the count of 1 keeps the engine from reading it.
    char* argv[] = {arg, nullptr};
    EXPECT_EQ(engine->ExecuteCommandLine(arg, 1, argv), NS_OK);
    // Everything but the count is valid here, so the error can only come from -1; the next call
    // likewise varies only argv.
    EXPECT_EQ(engine->ExecuteCommandLine(arg, -1, argv), NS_ERROR_INVALID_ARG);
    EXPECT_EQ(engine->ExecuteCommandLine(arg, 1, nullptr), NS_ERROR_NULL_POINTER);
    // Missing result slots are refused before a server is made, so the closing calls below have
    // none to stop.
    EXPECT_EQ(engine->StartWebsocketInterface(PR_FALSE, nullptr, nullptr), NS_ERROR_NULL_POINTER);
    engine->BeginShutdown();
    engine->FinishShutdown();
}

}  // namespace
