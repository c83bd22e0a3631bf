// The handler against the scripted bridge of tests/ScriptedBridge.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "JsonCmdHandler.h"
#include "Replies.h"
#include "ScriptCallbacks.h"

namespace {

struct Front {
    std::vector<std::string> replies;
    // The lambda holds this, so a Front must be used where it was made: the send of a copy would
    // still append to the original's replies.
    SendFunction send = [this](const std::string& body) { replies.push_back(body); };
};

std::string load(const std::string& id, const std::string& steps)
{
    return "{\"id\":\"" + id + "\",\"type\":\"load_images\",\"images\":[{\"path\":\"p\",\"order\":4}],"
           "\"properties\":{\"steps\":" + steps + "}}";
}

// The numeric id comes back as the string "7" in the replies.
const std::string set_cancel = "{\"id\":7,\"type\":\"set_cancel\"}";

}  // namespace

TEST(JsonCmdHandler, SetCancelAnswersDone)
{
    Front front;
    testing::internal::CaptureStdout();
    { JsonCmdHandler handler(set_cancel, front.send, "/base"); }
    // The inner block has already ended the handler's life, so anything sent on destruction is
    // part of what is compared here.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "handle cmd: set cancel flag\n");
    EXPECT_EQ(front.replies, std::vector<std::string>{done_reply("7")});
}

// Covers both places a command can fail: in the constructor, for an unknown type, and in
// run_script, when the script itself throws. Each prints the text after "!!! ", sends one error
// reply and lets the exception reach the caller.
TEST(JsonCmdHandler, FailureSendsErrorAndNoDone)
{
    Front front;
    testing::internal::CaptureStdout();
    EXPECT_THROW(JsonCmdHandler("{\"id\":\"a\",\"type\":\"x\"}", front.send, ""), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "!!! Unknown command type. \n");
    EXPECT_EQ(front.replies, std::vector<std::string>{error_reply("a", "Unknown command type. ")});

    Front script_front;
    testing::internal::CaptureStdout();
    {
        JsonCmdHandler handler(load("f", "[[\"progress\",\"x\",1],[\"fail\",\"boom\"]]"), script_front.send, "");
        EXPECT_THROW(handler.run_script(), std::runtime_error);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "!!! boom\n");
    // The handler is gone by now, so a done reply sent from its destructor would show up as a
    // third entry.
    EXPECT_EQ(script_front.replies, (std::vector<std::string>{progress_reply("f", "x", 1), error_reply("f", "boom")}));
}

TEST(JsonCmdHandler, ScriptReportsThenDoneAndNothingAfterIt)
{
    Front front;
    {
        JsonCmdHandler handler(load("s", "[[\"images\"],[\"base_dir\"],[\"progress\",\"p\",-1]]"), front.send, "/b");
        ASSERT_TRUE(handler.runs_script());
        handler.run_script();
    }
    // The bridge passes percent as an int and the reply carries it as unsigned 32 bits, so -1
    // arrives as 4294967295.
    EXPECT_EQ(front.replies, (std::vector<std::string>{message_reply("s", "p:4", 1), message_reply("s", "base:/b", 1),
                                                       progress_reply("s", "p", 4294967295u), done_reply("s")}));
    // The callbacks are empty again once the script has ended.
    EXPECT_THROW(call_progress_callback("late", 1), std::bad_function_call);
    EXPECT_THROW(call_cancel_check_callback(), std::bad_function_call);
}

TEST(JsonCmdHandler, EachScriptReportsUnderItsOwnIdAndTheCancelReachesTheFirst)
{
    Front front;
    // Before any script command: this cancel reaches no command.
    testing::internal::CaptureStdout();
    { JsonCmdHandler cancel(set_cancel, front.send, ""); }
    // Fetching the text also ends the capture. It has to happen before the next CaptureStdout, as
    // gtest allows one capture of standard output at a time.
    testing::internal::GetCapturedStdout();
    auto first = std::make_unique<JsonCmdHandler>(load("A", "[[\"check_cancel\"]]"), front.send, "");
    auto second = std::make_unique<JsonCmdHandler>(load("B", "[[\"check_cancel\"]]"), front.send, "");
    // Both received, none started: the first is the one that runs next.
    testing::internal::CaptureStdout();
    { JsonCmdHandler cancel(set_cancel, front.send, ""); }
    testing::internal::GetCapturedStdout();
    first->run_script();
    // Ending the first handler before the second runs puts all of A's replies, its done included,
    // ahead of B's message.
    first.reset();
    second->run_script();
    second.reset();
    // Both cancels are answered under their own id 7. A sees the cancel that came while it was
    // waiting, and B must not inherit it.
    EXPECT_EQ(front.replies, (std::vector<std::string>{done_reply("7"), done_reply("7"),
                                                       message_reply("A", "cancel: true", 1), done_reply("A"),
                                                       message_reply("B", "cancel: false", 1), done_reply("B")}));
}
