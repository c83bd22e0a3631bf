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
    SendFunction send = [this](const std::string& body) { replies.push_back(body); };
};

std::string load(const std::string& id, const std::string& steps)
{
    return "{\"id\":\"" + id + "\",\"type\":\"load_images\",\"images\":[{\"path\":\"p\",\"order\":4}],"
           "\"properties\":{\"steps\":" + steps + "}}";
}

const std::string set_cancel = "{\"id\":7,\"type\":\"set_cancel\"}";

}  // namespace

TEST(JsonCmdHandler, SetCancelAnswersDone)
{
    Front front;
    testing::internal::CaptureStdout();
    { JsonCmdHandler handler(set_cancel, front.send, "/base"); }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "handle cmd: set cancel flag\n");
    EXPECT_EQ(front.replies, std::vector<std::string>{done_reply("7")});
}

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
    EXPECT_EQ(front.replies, (std::vector<std::string>{message_reply("s", "p:4", 1), message_reply("s", "base:/b", 1),
                                                       progress_reply("s", "p", 4294967295u), done_reply("s")}));
    // The callbacks still lead to the ended command, which refuses them.
    EXPECT_THROW(call_progress_callback("late", 1), std::bad_function_call);
    EXPECT_THROW(call_cancel_check_callback(), std::bad_function_call);
}

TEST(JsonCmdHandler, LaterCommandTakesOverTheCallbacksAndTheCancelFlag)
{
    Front front;
    auto first = std::make_unique<JsonCmdHandler>(load("A", "[[\"progress\",\"a\",1]]"), front.send, "");
    auto second = std::make_unique<JsonCmdHandler>(load("B", "[]"), front.send, "");
    // The first script reports after the second command was bound: B's id.
    first->run_script();
    testing::internal::CaptureStdout();
    { JsonCmdHandler cancel(set_cancel, front.send, ""); }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(call_cancel_check_callback());
    EXPECT_FALSE(call_cancel_check_callback());
    first.reset();
    EXPECT_EQ(front.replies, (std::vector<std::string>{progress_reply("B", "a", 1), done_reply("7"), done_reply("A")}));

    // A cancel raised before the second command's run reaches it.
    { JsonCmdHandler cancel(set_cancel, front.send, ""); }
    front.replies.clear();
    second->run_script();
    EXPECT_TRUE(call_cancel_check_callback());
    second.reset();
    EXPECT_EQ(front.replies, std::vector<std::string>{done_reply("B")});
}
