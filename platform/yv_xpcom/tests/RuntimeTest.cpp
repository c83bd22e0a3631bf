/*
 * Exercises nsCOMPtr with a small counted object, the component manager's refusals, and the
 * recording and result settings read from the environment. Object lifetimes are checked through a
 * counter that TestThing's destructor raises. Settings go through ScopedSetting, because the
 * environment is shared by the whole process and a leftover value would reach later tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "yv_xpcom/CountedObject.h"
#include "yv_xpcom/Standin.h"
#include "yv_xpcom/XpcomRuntime.h"
#include "yv_xpcom/nsCOMPtr.h"

namespace {

namespace standin = yv_xpcom::standin;

// Sets one environment variable for the life of the object.
class ScopedSetting {
public:
    ScopedSetting(const char* name, const std::string& value) : m_name(name) {
        ::setenv(name, value.c_str(), 1);
    }
    // The variable is removed, not restored: a value it had before the object was made is lost.
    ~ScopedSetting() { ::unsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
};

class ITestThing : public nsISupports {
public:
    static const nsIID& GetIID() {
        static const nsIID iid = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
        return iid;
    }
};

// The private destructor rules out stack objects and a direct delete, so the object's life ends
// through its reference count. The counter is held by reference and must outlive the object.
class TestThing final : public yv_xpcom::CountedObject<ITestThing> {
public:
    explicit TestThing(int& destroyed) : m_destroyed(destroyed) {}

private:
    ~TestThing() override { ++m_destroyed; }
    int& m_destroyed;
};

// Hands out a new object with one reference, which the receiver owns.
nsresult HandOutThing(int& destroyed, ITestThing** result) {
    *result = new TestThing(destroyed);
    (*result)->AddRef();
    return NS_OK;
}

TEST(nsCOMPtr, CountsReferencesAndGetterAddRefsReleasesTheOldObject) {
    int destroyed = 0;
    nsCOMPtr<ITestThing> first;
    ASSERT_EQ(HandOutThing(destroyed, getter_AddRefs(first)), NS_OK);
    {
        // The copy holds its own reference, and dropping it at the end of the block must not
        // destroy the object.
        nsCOMPtr<ITestThing> copy = first;
        EXPECT_EQ(copy.get(), first.get());
    }
    EXPECT_EQ(destroyed, 0);
    // Filling the same reference again releases the object it held.
    HandOutThing(destroyed, getter_AddRefs(first));
    EXPECT_EQ(destroyed, 1);
    nsCOMPtr<nsISupports> asBase;
    EXPECT_EQ(first->QueryInterface(NS_GET_IID(nsISupports), getter_AddRefs(asBase)), NS_OK);
    EXPECT_TRUE(asBase);
    // Starts out non-null, so the null check below shows that a refused QueryInterface clears the
    // pointer.
    void* none = &destroyed;
    EXPECT_EQ(first->QueryInterface(NS_GET_IID(nsIComponentManager), &none), NS_ERROR_NO_INTERFACE);
    EXPECT_EQ(none, nullptr);
    first = nullptr;
    EXPECT_EQ(destroyed, 1);  // asBase still holds it
    asBase = nullptr;
    EXPECT_EQ(destroyed, 2);
}

TEST(ComponentManager, RefusesUnknownContractsAndAggregation) {
    nsCOMPtr<nsIComponentManager> manager;
    ASSERT_EQ(YV_DV_NS_GetComponentManager(getter_AddRefs(manager)), NS_OK);
    ASSERT_TRUE(manager);
    // Preset to a non-null address to prove that the failed creation resets it.
    void* result = &manager;
    EXPECT_EQ(manager->CreateInstanceByContractID("@yv/none;1", nullptr, NS_GET_IID(nsISupports), &result),
              NS_ERROR_FACTORY_NOT_REGISTERED);
    EXPECT_EQ(result, nullptr);
    // A non-null outer object asks for aggregation, which has its own failure code.
    EXPECT_EQ(manager->CreateInstanceByContractID("@yv/dravik-debugger;1", manager.get(),
                                                  NS_GET_IID(nsISupports), &result),
              NS_ERROR_NO_AGGREGATION);
    EXPECT_EQ(manager->CreateInstanceByContractID(nullptr, nullptr, NS_GET_IID(nsISupports), &result),
              NS_ERROR_NULL_POINTER);
    EXPECT_EQ(YV_DV_NS_GetComponentManager(nullptr), NS_ERROR_NULL_POINTER);
}

TEST(Standin, InjectedFailuresAndSuccessResults) {
    // The rows cover the default code, an entry that is not the first, whole-name matching and
    // skipped entries. 0x1ffffffff needs 33 bits and is refused, and in "Run:abc,Run:-7" the
    // unreadable entry is passed over, so the second one supplies -7.
    struct Case {
        const char* setting;
        const char* call;
        nsresult expected;
    } const cases[] = {
        {"Run", "Run", static_cast<nsresult>(0x80004005u)},
        {"GetPort:0x80070057,Run:-1", "Run", -1},
        {"GetPort:0x80070057,Run:-1", "GetPort", static_cast<nsresult>(0x80070057u)},
        {"Runner", "Run", NS_OK},
        {"Run:5", "Run", NS_OK},            // not a failure: ignored
        {"Run:0x1ffffffff", "Run", NS_OK},  // out of range: ignored
        {"Run:abc,Run:-7", "Run", -7},
        {"", "Run", NS_OK},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so each row starts without the previous setting.
        ScopedSetting fail("YV_XPCOM_FAIL", c.setting);
        EXPECT_EQ(standin::InjectedFailure(c.call), c.expected) << c.setting << " / " << c.call;
    }
    {
        ScopedSetting success("YV_XPCOM_SUCCESS", "3");
        EXPECT_EQ(standin::SuccessResult(), 3);
        // Both settings are active now, and the failure must win over the success code 3.
        ScopedSetting fail("YV_XPCOM_FAIL", "GetComponentManager");
        // A non-null pointer that is never followed; it only shows that the failing call writes
        // null.
        nsIComponentManager* manager = reinterpret_cast<nsIComponentManager*>(&success);
        EXPECT_EQ(YV_DV_NS_GetComponentManager(&manager), static_cast<nsresult>(0x80004005u));
        EXPECT_EQ(manager, nullptr);
    }
    // The block above has already unset its value. A negative number is no success code, so the
    // setting is ignored.
    ScopedSetting success("YV_XPCOM_SUCCESS", "-3");
    EXPECT_EQ(standin::SuccessResult(), NS_OK);
}

TEST(Standin, EventLinesAreJsonWithEscapes) {
    const std::string path = ::testing::TempDir() + "runtime_events.jsonl";
    // Recording appends, so a file left by an earlier run would upset the line count.
    std::remove(path.c_str());
    {
        ScopedSetting events("YV_XPCOM_EVENTS", path);
        standin::RecordEvent("call", {{"text", "a \"b\"\\\n"}});
        char* text = YV_DV_NS_StrDup("t");
        YV_DV_NS_Free(text);
        YV_DV_NS_Free(nullptr);  // no event
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One line each for the direct event, the duplicate and its release; freeing null adds none.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], R"({"event":"call","main":true,"text":"a \"b\"\\\u000a"})");
    EXPECT_NE(lines[1].find(R"("event":"text handed out")"), std::string::npos);
    EXPECT_NE(lines[2].find(R"("event":"text freed")"), std::string::npos);
}

}  // namespace
