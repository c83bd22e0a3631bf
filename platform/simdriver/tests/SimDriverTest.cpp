// The simulated driver, loaded with dlopen and called through its exports as
// the proxy calls it.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Confstore.h"
#include "EpxDriver.h"

namespace {

// Falls back to the current directory when the variable is unset: "simdriver" becomes
// "./libsimdriver.so". The slash in the path makes dlopen open that very file instead of searching
// the library path.
std::string DriverPath(const char* name) {
    const char* dir = std::getenv("HLY_DRIVER_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/lib" + name + ".so";
}

// Owns one dlopen handle; copying is disabled so that it is closed once.
class Library {
public:
    // RTLD_NOW makes an unresolved function fail here rather than at its first call, and
    // RTLD_LOCAL keeps the exports of one variant from satisfying lookups of another.
    explicit Library(const char* name) : handle_(::dlopen(DriverPath(name).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle_ != nullptr) ::dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool IsOpen() const { return handle_ != nullptr; }
    // Check IsOpen first: on Linux a null handle equals RTLD_DEFAULT, and the search would cover
    // the whole process instead of failing.
    void* Find(const char* name) const { return ::dlsym(handle_, name); }

private:
    void* handle_;
};

// The full driver with every entry point resolved.
class SimDriver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib_.IsOpen()) << ::dlerror();
// Looks up the export under the member's own name. A failed assertion returns from SetUp, so the
// test body does not run with a null pointer.
#define SIMDRIVER_RESOLVE(id, name, result, params) \
    name = reinterpret_cast<name##_FN*>(lib_.Find(#name)); \
    ASSERT_NE(name, nullptr) << #name;
        EPX_ENTRY_POINTS(SIMDRIVER_RESOLVE)
#undef SIMDRIVER_RESOLVE
        EPX_PROCESS_MCL_COMMAND("reset");
        ASSERT_EQ(EPX_INIT(1, "sim", 2, "opts", 3, 4, 5, &h_), 0);
    }
    void TearDown() override {
        // TearDown runs even after SetUp failed, when the pointer may still be null or no handle
        // was made.
        if (EPX_QUIT != nullptr && h_ != 0) EPX_QUIT(h_);
    }

    // EPX_GETERRSTR does not record itself, so the text is that of the call before it. Take it
    // before making another call.
    std::string Echo() { return EPX_GETERRSTR(h_); }
    // Joins code and text as "-2 address out of range...". The code arrives unsigned, so
    // 0xFFFFFFFE is cast back to -2.
    std::string LastError(uint32_t* id = nullptr) {
        uint32_t code = 0, failedId = 0, serial = 0;
        std::string text = EPX_GETERRSTR_EX(h_, &code, &failedId, &serial);
        if (id != nullptr) *id = failedId;
        return std::to_string(static_cast<int32_t>(code)) + " " + text;
    }
    // Formats the handle as the echoes do, with 16 hex digits; prefix, digits and terminator take
    // 19 of the 24 bytes.
    std::string Handle() {
        char text[24];
        std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(h_));
        return text;
    }

    // Closed when the fixture is destroyed, which is after TearDown has called EPX_QUIT through
    // it.
    Library lib_{"simdriver"};
    EPX_HANDLE h_ = 0;
// Declared from the same list that SetUp resolves, so an entry point added there gets both its
// pointer and its lookup.
#define SIMDRIVER_MEMBER(id, name, result, params) name##_FN* name = nullptr;
    EPX_ENTRY_POINTS(SIMDRIVER_MEMBER)
#undef SIMDRIVER_MEMBER
};

TEST_F(SimDriver, InitHandsOutDistinctHandlesAndEchoesItsArgumentsAndDirectory) {
    // The upper half marks a simulator handle; the lower half is the serial and differs between
    // targets.
    EXPECT_EQ(h_ & 0xFFFFFFFF00000000ull, 0x5EED000000000000ull);
    EPX_HANDLE second = 0;
    ASSERT_EQ(EPX_INIT3(-1, "p", 7, nullptr, 8, 9, 10, &second, 0x1122334455667788ull), 0);
    EXPECT_NE(second, h_);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // A null string is echoed as null and the handle's address as out. The driver adds the working
    // directory, which it shares with the test because both are in one process.
    EXPECT_EQ(Echo(), "EPX_INIT3(-1,\"p\",7,null,8,9,10,out,0x1122334455667788) cwd=\"" + std::string(cwd) + "\"");
    EXPECT_EQ(EPX_QUIT(second), 0);
    EXPECT_EQ(EPX_QUIT(second), -1) << "a target that quit is gone";
    // With nowhere to store the handle, the call fails as a missing argument.
    EXPECT_EQ(EPX_INIT(0, "", 0, "", 0, 0, 0, nullptr), -3);
}

TEST_F(SimDriver, MemoryRoundTripsThroughEveryReadAndWriteVariant) {
    int32_t words[4] = {1, -2, 0x7FFFFFFF, 4};
    ASSERT_EQ(EPX_WRITEMEM(h_, 1, 100, 4, words), 0);
    int32_t back[4] = {};
    ASSERT_EQ(EPX_READMEM(h_, 1, 100, 4, back), 0);
    EXPECT_EQ(std::vector<int32_t>(back, back + 4), std::vector<int32_t>(words, words + 4));

    int32_t more[2] = {5, 6};
    // Overwrites words 102 and 103, so page 1 now holds 1, -2, 5, 6 from word 100 on. The read
    // from 101 below must then give -2, 5, 6.
    ASSERT_EQ(EPX_WRITEMEM_EX(h_, 1, 102, 2, 0, "x", 0, more), 0);
    MemoryStatus status[3] = {};
    int32_t three[3] = {};
    ASSERT_EQ(EPX_READMEM_WITH_STAT(h_, 1, 101, 3, 0, "", 0, 0, three, 0, status), 0);
    EXPECT_EQ(std::vector<int32_t>(three, three + 3), (std::vector<int32_t>{-2, 5, 6}));
    EXPECT_EQ(status[2].status, 1u);
    // The status entry carries the address of its word: 101 + 2 = 103.
    EXPECT_EQ(status[2].detail, 103);
    // The count is 1, so just the 5 from the front of the array reaches page 2.
    ASSERT_EQ(EPX_WRITEMEM_WITH_STAT(h_, 2, 0, 1, 0, "", 0, 0, more, 0, status), 0);
    ASSERT_EQ(EPX_READMEM_EX(h_, 2, 0, 1, 0, "", 0, three), 0);
    EXPECT_EQ(three[0], 5);
    EXPECT_EQ(EPX_READMEM(h_, 0, 0, 0, nullptr), 0) << "zero words need no array";

    int32_t untouched[2] = {77, 77};
    // Word 65535 is the last of a page, so the second word falls outside and the whole read is
    // refused.
    EXPECT_EQ(EPX_READMEM(h_, 1, 65535, 2, untouched), -2);
    // The range is checked before copying, so not even the valid first word is delivered.
    EXPECT_EQ(untouched[0], 77);
    uint32_t id = 0;
    EXPECT_EQ(LastError(&id), "-2 address out of range: page 1, words 65535 to 65536");
    // The id names the entry point that failed, here EPX_READMEM.
    EXPECT_EQ(id, 47u);
    // Pages run from 0 to 15, which makes 16 the first bad one.
    EXPECT_EQ(EPX_READMEM(h_, 16, 0, 1, untouched), -2);
    EXPECT_EQ(EPX_WRITEMEM(h_, 0, 0, 1, nullptr), -3);
    // A negative count is a bad argument and is tested before the range, hence -5 and not -2.
    EXPECT_EQ(EPX_READMEM(h_, 0, 0, -1, untouched), -5);
}

TEST_F(SimDriver, RegistersKeepTheirValues) {
    int32_t value = -42;
    ASSERT_EQ(EPX_WRITEREG(h_, 3, &value), 0);
    // The echo shows the value behind the pointer in brackets.
    EXPECT_EQ(Echo(), "EPX_WRITEREG(" + Handle() + ",3,[-42])");
    int32_t read = 0;
    ASSERT_EQ(EPX_READREG(h_, 3, &read), 0);
    EXPECT_EQ(read, -42);
    EXPECT_EQ(EPX_WRITEREG(h_, 3, nullptr), -3);
    // Register indexes run from 0 to 63.
    EXPECT_EQ(EPX_READREG(h_, 64, &read), -5);
    EXPECT_EQ(LastError(), "-5 unknown register 64");
    EXPECT_EQ(EPX_RESET(h_), 0);
    ASSERT_EQ(EPX_READREG(h_, 3, &read), 0);
    // The reset must have cleared the -42 read back above.
    EXPECT_EQ(read, 0);
}

TEST_F(SimDriver, RunStopsAtTheNextBreakpointAndStepAndHaltMoveTheProgramCounter) {
    uint32_t pcIndex = 0;
    // Asks the driver which register is the program counter instead of fixing its index here.
    ASSERT_EQ(EPX_GET_CONTEXT_CONST(h_, "PC", &pcIndex), 0);
    auto pc = [&] {
        // No position in this test is -1, so a failed read shows up as a mismatch.
        int32_t value = -1;
        EPX_READREG(h_, pcIndex, &value);
        return value;
    };
    // Set in descending order, to show that the run picks the nearest address and not the oldest
    // breakpoint.
    ASSERT_EQ(EPX_SETBP(h_, 0, 50, 0), 0);
    ASSERT_EQ(EPX_SETBP(h_, 0, 20, 0), 0);
    EXPECT_EQ(EPX_STAT(h_), EPX_CODE(0));
    ASSERT_EQ(EPX_RUN(h_, 0), 0);
    EXPECT_EQ(EPX_STAT(h_), EPX_CODE(2));
    EXPECT_EQ(pc(), 20);
    EXPECT_EQ(EPX_WAS_HBP_HIT(h_, 0, 20, 0), 1);
    EXPECT_EQ(EPX_WAS_HBP_HIT(h_, 0, 50, 0), 0);
    RunExOptions options{{1, 2, 3}};
    // Starts on the breakpoint at 20 and must leave it, stopping at 50, because only addresses
    // beyond the counter count.
    ASSERT_EQ(EPX_RUN_EX(h_, 0, &options), 0);
    EXPECT_EQ(Echo(), "EPX_RUN_EX(" + Handle() + ",0,{1,2,3})");
    EXPECT_EQ(pc(), 50);
    ASSERT_EQ(EPX_STEP(h_, 5), 0);
    EXPECT_EQ(pc(), 55);
    // The step moved off the breakpoint, so the status falls back from 2 to 0.
    EXPECT_EQ(EPX_STAT(h_), EPX_CODE(0));
    // Nothing lies beyond 55, so the target is left running with its counter still at 55.
    ASSERT_EQ(EPX_RUN(h_, 0), 0);
    EXPECT_EQ(EPX_STAT_EX(h_, nullptr), EPX_CODE(1)) << "nothing ahead: running";
    EXPECT_EQ(EPX_STEP(h_, 1), -4);
    ASSERT_EQ(EPX_HALT(h_, 0), 0);
    // Halting a running target adds 100: 55 + 100 = 155.
    EXPECT_EQ(pc(), 155);
    ASSERT_EQ(EPX_CLEARBP(h_, 0, 20, 0), 0);
    EXPECT_EQ(EPX_CLEARBP(h_, 0, 20, 0), -5);
    EXPECT_EQ(LastError(), "-5 no breakpoint at page 0 address 20");
}

TEST_F(SimDriver, ABadHandleFailsEveryKindOfResult) {
    // The upper half is not that of a simulator handle, so the serial reported for the failure is
    // 0.
    const EPX_HANDLE bad = 0x0102030405060708ull;
    int32_t word = 0;
    EXPECT_EQ(EPX_READMEM(bad, 0, 0, 1, &word), -1);
    // The failure value follows the result type: -1 for signed codes, 0xFFFFFFFF for unsigned ones
    // and null for text.
    EXPECT_EQ(EPX_GET_NUM_PIN(bad), 0xFFFFFFFFu);
    EXPECT_EQ(EPX_STAT(bad), EPX_CODE(0xFFFFFFFFu));
    EXPECT_EQ(EPX_GET_PIN_NAME(bad, 1), nullptr);
    EXPECT_EQ(EPX_PROCESS_MCL_COMMAND_EX(bad, "calls"), -1);
    // The serial starts at 7 so that the 0 expected below proves it was written.
    uint32_t code = 0, id = 0, serial = 7;
    const char* call = nullptr;
    // The error belongs to the calling thread, not to a target, so it can be fetched with handle
    // 0. It is that of the latest failure, the command just above.
    EXPECT_STREQ(EPX_GETERRSTR_EX2(0, &code, &id, &serial, &call), "bad handle 0x0102030405060708");
    EXPECT_EQ(id, 45u);
    EXPECT_EQ(serial, 0u);
    EXPECT_STREQ(call, "EPX_PROCESS_MCL_COMMAND_EX(0x0102030405060708,\"calls\")");

    int32_t errorCode = 0;
    uint32_t outs[6] = {};
    // The first buffer is too small for the message and the second is large enough for the call
    // text.
    char text[8], callText[64];
    EXPECT_EQ(EPX_GETERRSTR_EX3(0, &errorCode, &outs[0], &outs[1], &outs[2], &outs[3], &outs[4], &outs[5], text,
                                sizeof text, callText, sizeof callText),
              -1);
    EXPECT_STREQ(text, "bad han") << "cut to its buffer";
    // The length reported is that of the full message, so a caller can tell that its copy was cut.
    EXPECT_EQ(outs[4], std::strlen("bad handle 0x0102030405060708"));
    EXPECT_STREQ(callText, call);
}

// "outs keep": the error getters leave every out value and buffer as it was.
TEST_F(SimDriver, ErrorGettersCanLeaveTheirOutValuesAlone) {
    // Produces a known error for the getters to report.
    EXPECT_EQ(EPX_CLEARBP(h_, 0, 20, 0), -5);
    ASSERT_EQ(EPX_PROCESS_MCL_COMMAND("outs keep"), 0);
    // Every out value starts at 7, a value that none of the getters would write here, so any write
    // shows.
    uint32_t code = 7, id = 7, serial = 7, outs[6] = {7, 7, 7, 7, 7, 7};
    int32_t errorCode = 7;
    const char* call = "kept";
    char text[4] = "ab", callText[4] = "cd";
    // The returned text is unaffected by the setting; only what goes through pointers is held
    // back.
    EXPECT_STREQ(EPX_GETERRSTR_EX(h_, &code, &id, &serial), "no breakpoint at page 0 address 20");
    EXPECT_STREQ(EPX_GETERRSTR_EX2(h_, &code, &id, &serial, &call), "no breakpoint at page 0 address 20");
    EXPECT_EQ(EPX_GETERRSTR_EX3(h_, &errorCode, &outs[0], &outs[1], &outs[2], &outs[3], &outs[4], &outs[5], text,
                                sizeof text, callText, sizeof callText),
              -5);
    EXPECT_EQ(std::vector<uint32_t>({code, id, serial, outs[0], outs[5]}), std::vector<uint32_t>(5, 7));
    EXPECT_EQ(errorCode, 7);
    EXPECT_STREQ(call, "kept");
    EXPECT_STREQ(text, "ab");
    EXPECT_STREQ(callText, "cd");
    // LastError reads the code through an out value, so writing must be on again first. The error
    // is still the first one, since the getters and successful commands do not replace it.
    ASSERT_EQ(EPX_PROCESS_MCL_COMMAND("outs write"), 0);
    EXPECT_EQ(LastError(), "-5 no breakpoint at page 0 address 20");
    EXPECT_EQ(EPX_PROCESS_MCL_COMMAND("outs x"), -5);
}

// What each entry point received, in the order it received it.
TEST_F(SimDriver, EchoShowsArgumentsInDriverOrder) {
    const std::string h = Handle();
    InitExOptions options{};
    options.version = 5;
    options.size = 48;
    options.text = "client";
    InitExOptions dirty = options;
    // Differs from options in one reserved field, which the echo must report as nonzero@96 instead
    // of zero.
    dirty.reserved96 = 1;
    DspEvent2Info event{-3, "ev"};
    SymbolInfo symbol{};
    symbol.bytes[0] = 0xAB;
    const char* names[] = {"n1", "n2"};
    const char* values[] = {"v1", nullptr};
    int32_t words[3] = {9, 8, 7};
    EPX_HANDLE other = 0;
    char dir[4096];
    ASSERT_NE(::getcwd(dir, sizeof dir), nullptr);
    const std::string cwd = " cwd=\"" + std::string(dir) + "\"";
    // The call is stored and not made yet, so that the loop can run it and read its echo before
    // the next one replaces it.
    struct Case {
        std::function<void()> call;
        std::string echo;
    };
    const Case cases[] = {
        {[&] { EPX_ADD_MEMMAP(h_, 1, 2, 3, -4); }, "EPX_ADD_MEMMAP(" + h + ",1,2,3,-4)"},
        {[&] { EPX_DSPEVENT(h_, EPX_CODE(0xDEADBEEF)); }, "EPX_DSPEVENT(" + h + ",0xDEADBEEF)"},
        {[&] { EPX_DSPEVENT2(h_, EPX_CODE(1), &event); }, "EPX_DSPEVENT2(" + h + ",0x00000001,{-3,\"ev\"})"},
        {[&] { EPX_DSPEVENT2(h_, EPX_CODE(1), nullptr); }, "EPX_DSPEVENT2(" + h + ",0x00000001,null)"},
        {[&] { EPX_INIT_EX(1, "a", 2, "b", 3, 4, 5, &options, &other); },
         "EPX_INIT_EX(1,\"a\",2,\"b\",3,4,5,{5,48,\"client\",null,zero},out)" + cwd},
        {[&] { EPX_INIT_EX(1, "a", 2, "b", 3, 4, 5, &dirty, &other); },
         "EPX_INIT_EX(1,\"a\",2,\"b\",3,4,5,{5,48,\"client\",null,nonzero@96},out)" + cwd},
        {[&] { EPX_INIT_EX(1, "a", 2, "b", 3, 4, 5, nullptr, &other); }, "EPX_INIT_EX(1,\"a\",2,\"b\",3,4,5,null,out)" + cwd},
        {[&] { EPX_PORT_CONNECT(h_, 4000000000u, -1, 2, "f", 3); },
         "EPX_PORT_CONNECT(" + h + ",4000000000,-1,2,\"f\",3)"},
        {[&] { EPX_SETUP_PROPERTIES("tgt", names, values, 2); },
         "EPX_SETUP_PROPERTIES(\"tgt\",[\"n1\",\"n2\"],[\"v1\",null],2)"},
        {[&] { EPX_SET_DB_ACCESS(0xABCDull); }, "EPX_SET_DB_ACCESS(0x000000000000ABCD)"},
        {[&] { EPX_SET_SYMBOL_INFO(h_, &symbol); },
         "EPX_SET_SYMBOL_INFO(" + h + ",xAB0000000000000000000000000000000000000000000000)"},
        {[&] { EPX_WRITEMEM(h_, 0, 5, 3, words); }, "EPX_WRITEMEM(" + h + ",0,5,3,[9,8,7])"},
        {[&] { EPX_WRITEMEM(h_, 0, 5, 0, nullptr); }, "EPX_WRITEMEM(" + h + ",0,5,0,null)"},
        {[&] { EPX_WRITEMEM_WITH_STAT(h_, 0, 1, 2, 3, "s", 4, -5, words, 6, nullptr); },
         "EPX_WRITEMEM_WITH_STAT(" + h + ",0,1,2,3,\"s\",4,-5,[9,8],6,null)"},
        {[&] {
             // Arrays the driver fills are echoed as out, because their contents are not input.
             int32_t out[1];
             MemoryStatus st[1];
             EPX_READMEM_WITH_STAT(h_, 0, 1, 1, 3, "s", 4, -5, out, 6, st);
         },
         "EPX_READMEM_WITH_STAT(" + h + ",0,1,1,3,\"s\",4,-5,out,6,out)"},
        {[&] {
             // This pointer is echoed with the value behind it, so the caller's 12 must appear.
             uint32_t detail = 12;
             EPX_STAT_EX(h_, &detail);
         },
         "EPX_STAT_EX(" + h + ",[12])"},
        {[&] {
             // Left unset on purpose of the echo, which prints out for such pointers rather than
             // their contents; the one null among them must stay visible at its own position.
             uint32_t a, b, c;
             char b1[4], b2[4];
             int32_t code;
             EPX_GETERRSTR_EX3(h_, &code, &a, &b, &c, nullptr, &a, &b, b1, 4, b2, 3);
         },
         "EPX_GETERRSTR_EX3(" + h + ",out,out,out,out,null,out,out,out,4,out,3)"},
    };
    for (const Case& c : cases) {
        // Results are ignored: a case is about the arguments received, not about success.
        c.call();
        EXPECT_EQ(Echo(), c.echo);
    }
    if (other != 0) EPX_QUIT(other);
}

TEST_F(SimDriver, ConfigEchoesTheListAndCanHandBackOneOfItsOwn) {
    const char* texts[] = {"t1", "t2"};
    // The embedded zero separates two ways of reading the buffer: its size is 12 bytes, but as
    // text it ends after "/opt/x".
    char path[] = "/opt/x\0junk";
    EPX_CONFIG_PARAM params[4] = {};
    // The four entries use types 0 to 3, whose values are echoed as a list of texts, bytes in hex,
    // two numbers and a text.
    params[0].type = 0, params[0].name = "list", params[0].id = 1, params[0].count = 2;
    params[0].value.texts = texts, params[0].extra.number = -9;
    params[1].type = 2, params[1].name = "nums", params[1].count = 3, params[1].size = 4;
    params[1].value.numbers[0] = 5, params[1].value.numbers[1] = 6;
    params[2].type = 3, params[2].name = "path", params[2].size = sizeof path, params[2].value.buffer = path;
    // Takes the first two bytes of the same buffer, '/' and 'o', echoed as x2F6F.
    params[3].type = 1, params[3].name = "bytes", params[3].count = 2, params[3].size = 2;
    params[3].value.buffer = path;
    ConfigParamList list{4, params};
    // The driver gets the address of this pointer and can therefore hand back a different list.
    ConfigParamList* pointer = &list;
    EXPECT_EQ(EPX_CONFIG(h_, &pointer, "keep", EPX_CODE(2)), 4);
    EXPECT_EQ(Echo(), "EPX_CONFIG(" + Handle() +
                          ",{4:[{0,\"list\",1,2,0,[\"t1\",\"t2\"],-9},{2,\"nums\",0,3,4,5,6},"
                          "{3,\"path\",0,0,12,\"/opt/x\"},{1,\"bytes\",0,2,2,x2F6F}]},\"keep\",0x00000002)");
    EXPECT_EQ(pointer, &list);

    // The result counts the entries passed in, 4, although the list handed back has 5.
    EXPECT_EQ(EPX_CONFIG(h_, &pointer, "replace", EPX_CODE(0)), 4);
    ASSERT_NE(pointer, &list);
    ASSERT_NE(pointer, nullptr);
    ASSERT_EQ(pointer->count, 5);
    EXPECT_STREQ(pointer->params[0].value.texts[1], "beta");
    EXPECT_EQ(pointer->params[2].value.numbers[1], 4);
    EXPECT_STREQ(pointer->params[4].extra.text, "extra");

    // A null list is accepted and counts as no entries.
    ConfigParamList* none = nullptr;
    EXPECT_EQ(EPX_CONFIG(h_, &none, "", EPX_CODE(0)), 0);
    EXPECT_EQ(Echo(), "EPX_CONFIG(" + Handle() + ",{nolist},\"\",0x00000000)");
    pointer = &list;
    EXPECT_EQ(EPX_CONFIG(h_, &pointer, "null", EPX_CODE(0)), 4);
    EXPECT_EQ(pointer, nullptr);
    // The pointer is null from the call before, so the count is 0, yet a list comes back. Its
    // first type, 7, is none of those used above.
    EXPECT_EQ(EPX_CONFIG(h_, &pointer, "bad", EPX_CODE(0)), 0);
    EXPECT_EQ(pointer->params[0].type, 7);
}

TEST_F(SimDriver, ExecPacketInfoModes) {
    uint64_t block[64] = {};
    // The count starts at 0 and the block holds 64 entries, the most that "exec fill" accepts.
    ExecPacketInfo info{0, block};
    ASSERT_EQ(EPX_GET_EXEC_PACKET_INFO(h_, &info), 0);
    EXPECT_EQ(info.count, 2u) << "fills two entries of the caller's block by default";
    EXPECT_EQ(info.entries, block);
    EXPECT_EQ(block[1] & 0xFFFF, 1u);
    // The third entry is still zero, so the driver wrote no further than the count it reported.
    EXPECT_EQ(block[2], 0u);

    // A command and what the next answer must look like: its count, and whether the entries are
    // the driver's own array or null.
    struct Mode {
        const char* command;
        uint32_t count;
        bool ownArray;
        bool nullEntries;
    };
    // "exec over 100" claims more entries than the block has while still pointing at it, so the
    // entries must not be read by that count.
    for (const Mode& mode : {Mode{"exec own 3", 3, true, false}, Mode{"exec null", 0, false, true},
                             Mode{"exec over 100", 100, false, false}, Mode{"exec fill 64", 64, false, false}}) {
        ASSERT_EQ(EPX_PROCESS_MCL_COMMAND(mode.command), 0) << mode.command;
        // Set up anew in each round, because the previous answer may have replaced the entries
        // pointer.
        info = ExecPacketInfo{0, block};
        ASSERT_EQ(EPX_GET_EXEC_PACKET_INFO(h_, &info), 0);
        EXPECT_EQ(info.count, mode.count) << mode.command;
        EXPECT_EQ(info.entries == nullptr, mode.nullEntries) << mode.command;
        EXPECT_EQ(info.entries != block && info.entries != nullptr, mode.ownArray) << mode.command;
    }
    EXPECT_EQ(EPX_PROCESS_MCL_COMMAND("exec fill 65"), -5);
    EXPECT_EQ(EPX_PROCESS_MCL_COMMAND("nonsense"), -5);
    EXPECT_EQ(LastError(), "-5 unknown command \"nonsense\"");
}

TEST_F(SimDriver, GettersAnswerFromTheTargetsState) {
    // The low byte of the handle is the low byte of the serial.
    const uint32_t serial = static_cast<uint32_t>(h_) & 0xFF;
    // Shifts bind tighter than the or: serial 1 gives 0x1C0000 | 0x100 = 0x1C0100.
    EXPECT_EQ(EPX_GET_PROC_ID(h_), 28u << 16 | serial << 8);
    // Only the low byte of the argument comes back: 0x1FF gives 0xFF.
    EXPECT_EQ(EPX_GET_EXT_CAPABILITIES(h_, 0x1FF), 18u << 16 | serial << 8 | 0xFF);
    EXPECT_EQ(EPX_GET_PHASE_NAME(h_, 3), "EPX_GET_PHASE_NAME:" + std::to_string(static_cast<uint32_t>(h_)) + ":3");
    // The setter returns the mode it replaces, which is 0 on a new target.
    EXPECT_EQ(EPX_SET_SIM_MODE(h_, 4), 0u);
    EXPECT_EQ(EPX_GET_SIM_MODE(h_), 4u);
    uint32_t untouched = 99;
    EXPECT_EQ(EPX_GET_CONTEXT_CONST(h_, "NOPE", &untouched), -5);
    // A failed lookup must leave the caller's value alone.
    EXPECT_EQ(untouched, 99u);
    EXPECT_EQ(EPX_GET_SYMBOL_INFO(h_, 0), nullptr);
    SymbolInfo symbol{};
    symbol.bytes[23] = 0x11;
    EPX_SET_SYMBOL_INFO(h_, &symbol);
    EXPECT_EQ(EPX_GET_NUM_SYMBOL_INFO(h_), 1u);
    EXPECT_STREQ(EPX_GET_SYMBOL_INFO(h_, 2), "symbol 2: x000000000000000000000000000000000000000000000011");
    PipelineInfo pipeline{};
    EPX_GET_PIPELINE_INFO(h_, &pipeline);
    // The byte holds the low 8 bits of its index plus the handle: for serial 1, 375 + 1 = 376 =
    // 0x178 gives 0x78.
    EXPECT_EQ(pipeline.bytes[375], static_cast<unsigned char>(375 + static_cast<uint32_t>(h_)));
    uint64_t collector = 0;
    ASSERT_EQ(EPX_GET_PROF_COLLECTOR_HANDLE(h_, &collector), 0);
    EXPECT_EQ(collector >> 32, 0xC011EC70u);

    const char* names[] = {"port", "pin"};
    const char* values[] = {"/a/b", "/c"};
    // At least 2, not exactly 2: properties belong to the whole driver, so names set by another
    // test may still be there.
    EXPECT_GE(EPX_SETUP_PROPERTIES("t", names, values, 2), 2);
    const char* newer[] = {"/a/z"};
    // Passes only the first name, "port", whose old value "/a/b" must be replaced.
    EPX_SETUP_PROPERTIES("t", names, newer, 1);
    bool seen = false;
    // The position depends on what was stored earlier, so the list is searched until the null past
    // its end.
    for (int32_t i = 0; const char* value = EPX_GET_PORT_FILE(h_, i); ++i) seen = seen || std::string(value) == "/a/z";
    EXPECT_TRUE(seen);
    EXPECT_EQ(EPX_GET_PORT_FILE(h_, 1000), nullptr);
}

TEST_F(SimDriver, DatabaseCommandRecognisesTheLiveDatabase) {
    // Zero stands for no database, for which the command answers 0.
    EPX_SET_DB_ACCESS(0);
    EXPECT_EQ(EPX_PROCESS_MCL_COMMAND("db"), 0);
    void* database = DriverConfigDatabaseFactoryCreate();
    EPX_SET_DB_ACCESS(reinterpret_cast<uint64_t>(database));
    EXPECT_EQ(EPX_PROCESS_MCL_COMMAND("db"), static_cast<int32_t>(ConfstoreDatabaseSerial(database)));
    // The driver still holds the old address; the command must notice that it no longer names a
    // live database.
    DriverConfigDatabaseFactoryDelete();
    EXPECT_EQ(EPX_PROCESS_MCL_COMMAND("db"), -1) << "deleted since it was given";
    // The address is shared by the whole driver, so it is cleared for the tests that follow.
    EPX_SET_DB_ACCESS(0);
}

TEST_F(SimDriver, EachThreadSeesItsOwnEchoWhileTargetsAreShared) {
    int32_t word = 0x1234;
    ASSERT_EQ(EPX_WRITEMEM(h_, 3, 0, 1, &word), 0);
    const int32_t callsBefore = EPX_PROCESS_MCL_COMMAND("calls");
    // Sized before the threads start, so that each can write its own element without a lock.
    std::vector<std::string> echoes(4);
    std::vector<int32_t> reads(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 200; ++round) EPX_HALT(h_, i);
            // Must come before the read below, which would replace the echo. The argument i tells
            // the threads apart.
            echoes[i] = EPX_GETERRSTR(h_);
            EPX_READMEM(h_, 3, 0, 1, &reads[i]);
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(echoes[i], "EPX_HALT(" + Handle() + "," + std::to_string(i) + ")");
        // The word written by the main thread reaches the others, because memory belongs to the
        // target and not to the thread.
        EXPECT_EQ(reads[i], 0x1234);
    }
    // Each thread makes 200 + 1 + 1 = 202 calls, and the last 1 is this command, which counts
    // itself. A driver call added in between would change the sum.
    EXPECT_EQ(EPX_PROCESS_MCL_COMMAND("calls"), callsBefore + 4 * 202 + 1);
}

// The variants export only what their names promise.
TEST(SimDriverVariants, ExportOnlyTheirEntryPoints) {
    // One library with names that must be found in it and names that must not.
    struct Variant {
        const char* library;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    const Variant variants[] = {
        {"simdriver", {"EPX_ADD_MEMMAP", "EPX_WRITEREG", "VerifyMissing"}, {"_EPX_HALT", "simdriver_variant"}},
        {"simdriver_some", {"EPX_INIT", "EPX_READMEM", "EPX_WRITEMEM", "EPX_GETERRSTR", "EPX_QUIT"},
         {"EPX_HALT", "VerifyMissing", "EPX_READMEM_EX"}},
        {"simdriver_underscore", {"EPX_INIT", "_EPX_HALT", "_EPX_STAT", "_EPX_READREG", "_VerifyMissing"},
         {"EPX_HALT", "EPX_STAT", "VerifyMissing", "EPX_READMEM"}},
        {"simdriver_none", {"simdriver_variant"}, {"EPX_INIT", "EPX_GETERRSTR", "VerifyMissing"}},
    };
    for (const Variant& v : variants) {
        // Closed at the end of each round, before the next variant is loaded.
        Library lib(v.library);
        ASSERT_TRUE(lib.IsOpen()) << v.library << ": " << ::dlerror();
        for (const char* name : v.present) EXPECT_NE(lib.Find(name), nullptr) << v.library << " " << name;
        for (const char* name : v.absent) EXPECT_EQ(lib.Find(name), nullptr) << v.library << " " << name;
    }
}

TEST(SimDriverVariants, UnderscoreNamesReachTheSameTarget) {
    Library lib("simdriver_underscore");
    ASSERT_TRUE(lib.IsOpen());
    // Resolves just the entry points used here, since this variant does not export the full list
    // under plain names.
    auto* init = reinterpret_cast<EPX_INIT_FN*>(lib.Find("EPX_INIT"));
    auto* writeReg = reinterpret_cast<EPX_WRITEREG_FN*>(lib.Find("_EPX_WRITEREG"));
    auto* readReg = reinterpret_cast<EPX_READREG_FN*>(lib.Find("_EPX_READREG"));
    auto* echo = reinterpret_cast<EPX_GETERRSTR_FN*>(lib.Find("EPX_GETERRSTR"));
    auto* quit = reinterpret_cast<EPX_QUIT_FN*>(lib.Find("EPX_QUIT"));
    EPX_HANDLE h = 0;
    ASSERT_EQ(init(0, "", 0, "", 0, 0, 0, &h), 0);
    int32_t value = 17, read = 0;
    // The target was made through a plain name and is now used through underscore names, so both
    // must reach the same table.
    ASSERT_EQ(writeReg(h, 1, &value), 0);
    ASSERT_EQ(readReg(h, 1, &read), 0);
    EXPECT_EQ(read, 17);
    // Searching backwards from position 0 can match only at the start. The echo has no underscore
    // because the exported function forwards to EPX_READREG.
    EXPECT_EQ(std::string(echo(h)).rfind("EPX_READREG(", 0), 0u);
    EXPECT_EQ(quit(h), 0);
}

}  // namespace
