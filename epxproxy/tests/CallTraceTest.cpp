// Trace texts byte for byte, and the traced call's two log lines.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CallTrace.h"
#include "LogCapture.h"

using namespace EPXRemoteProxy;

namespace {

// kH is this handle as the trace prints it, 0x and 16 uppercase digits, so the two constants have
// to change together.
const EPX_HANDLE kHandle = 0x5EED000000000001;
const std::string kH = "0x5EED000000000001";
// The form of a null pointer: its address as for any other pointer, then (nullptr) where the
// pointee would stand.
const std::string kNull = "*0x0000000000000000 = (nullptr)";

// Builds what the trace puts before a pointee: a star, the address in 16 uppercase digits and an
// equals sign. Expected texts need it because the addresses of locals differ from run to run.
std::string Addr(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "*0x%016llX = ", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// Addr gives a star, 0x, 16 digits and the equals sign; leaving out the first character and taking
// 2 + 16 = 18 keeps just the number.
std::string Hex64(const void* p) { return Addr(p).substr(1, 18); }

// Argument tracing on for the test's duration.
class Traced : public ::testing::Test {
protected:
    Traced() { yv_logger_set_params_traced(1); }
    // Runs after a failed expectation too. The switch outlives the test object, and the Untraced
    // test depends on finding it off.
    ~Traced() override { yv_logger_set_params_traced(0); }
};

// A pointer one past the end of a heap block: an array of zero elements that
// the sanitizers catch if anything reads it.
struct EmptyArrays {
    std::unique_ptr<int32_t[]> words{new int32_t[1]};
    std::unique_ptr<const char*[]> texts{new const char*[1]};
    // Not null, so the text "(empty)" can come only from the count of 0 passed along with it. The
    // pointer is valid only while the EmptyArrays object lives.
    int32_t* noWords() { return words.get() + 1; }
    const char** noTexts() { return texts.get() + 1; }
};

// Both texts are complete once the table is built, so later changes to the traced variables would
// not show in them.
struct Case {
    std::string actual;
    std::string expected;
};

}  // namespace

// Formats calls with arguments of each kind and compares whole texts. The argument's type decides
// the form: 32-bit integers print as 0x and 8 digits, 64-bit ones as 0x and 16, an EPX_CODE as
// bare hex without padding (0x1A gives 1A), and a pointer as its address followed by what it
// points to.
TEST_F(Traced, EveryArgumentShapePrintsItsForms) {
    // Values whose forms are easy to tell apart: 11 prints as 0x0000000B, and -1 as 0xFFFFFFFF,
    // the same digits as the largest unsigned value.
    uint32_t o1 = 11, o3 = 0xFFFFFFFF;
    int32_t word = -1, words[3] = {0x10, 0x20, 0x30};
    const char* detail = "detail";
    // The address of this variable is a valid pointer to a null text. It prints as an address and
    // a quoted "(nullptr)", unlike a null pointer argument, which prints as kNull.
    const char* nullText = nullptr;
    uint64_t newHandle = 0xABCDEF;
    // buffer2 has no terminating zero, so it may be read only up to the size passed with it, 4.
    // buffer1 is passed with size 3, which cuts "abcdef" to "abc", and with size 0, which gives an
    // empty text.
    char buffer1[8] = "abcdef", buffer2[4] = {'x', 'y', 'z', 'w'};
    InitExOptions options;
    // Fields not set below stay zero, and the expected text shows them as zero64 or, for a text,
    // as "(nullptr)".
    std::memset(&options, 0, sizeof options);
    options.version = 5;
    options.size = 48;
    options.text = "opt";
    // This value is expected last inside the braces, so a form that stopped early or took a wrong
    // element would be noticed.
    options.reserved56[4] = 0x99;
    RunExOptions run{{1, 2, 0xFFFFFFFF}};
    // Two elements go in but only the first is expected in the text, as { 7, 0xFFFFFFFF }: the
    // trace shows the head of a status array, not all of it.
    MemoryStatus status[2] = {{7, -1}, {8, 0}};
    DspEvent2Info event{};
    ExecPacketInfo packets{};
    PipelineInfo pipeline{};
    SymbolInfo symbols{};
    const char* names[2] = {"n1", "n2"};
    // The first element is null because an array of texts prints only its first element; the "v2"
    // after it must not appear.
    const char* values[2] = {nullptr, "v2"};
    EmptyArrays empty;
    const std::string zero64 = "0x0000000000000000";

    // Nulls are cast to the parameter's pointer type, since a bare nullptr has a type of its own
    // and would not select that type's form. For arrays the pointer is looked at before the count:
    // null prints as kNull even with count 0, a valid pointer with count 0 prints (empty), and
    // with count 3 only the first element is shown. A percent sign or a quote inside a text is
    // printed unchanged.
    const Case cases[] = {
        {FormatCall("EPX_ADD_MEMMAP", kHandle, 1u, -1, 0, 0x7FFFFFFF),
         "EPX_ADD_MEMMAP( " + kH + ", 0x00000001, 0xFFFFFFFF, 0x00000000, 0x7FFFFFFF )"},
        {FormatCall("EPX_GETCAPABILITIES", EPX_HANDLE{0}), "EPX_GETCAPABILITIES( 0x0000000000000000 )"},
        {FormatCall("EPX_DSPEVENT", kHandle, EPX_CODE(0xFFFFFFFF)), "EPX_DSPEVENT( " + kH + ", FFFFFFFF )"},
        {FormatCall("EPX_DSPEVENT", kHandle, EPX_CODE(0)), "EPX_DSPEVENT( " + kH + ", 0 )"},
        {FormatCall("EPX_DSPEVENT2", kHandle, EPX_CODE(0x1A), &event),
         "EPX_DSPEVENT2( " + kH + ", 1A, " + Addr(&event) + "??? )"},
        {FormatCall("EPX_DSPEVENT2", kHandle, EPX_CODE(0x1A), static_cast<DspEvent2Info*>(nullptr)),
         "EPX_DSPEVENT2( " + kH + ", 1A, " + kNull + " )"},
        {FormatCall("EPX_GETERRSTR_EX", kHandle, &o1, static_cast<uint32_t*>(nullptr), &o3),
         "EPX_GETERRSTR_EX( " + kH + ", " + Addr(&o1) + "0x0000000B, " + kNull + ", " + Addr(&o3) + "0xFFFFFFFF )"},
        {FormatCall("EPX_GETERRSTR_EX2", kHandle, &o1, &o1, &o1, &detail),
         "EPX_GETERRSTR_EX2( " + kH + ", " + Addr(&o1) + "0x0000000B, " + Addr(&o1) + "0x0000000B, " + Addr(&o1) +
             "0x0000000B, " + Addr(&detail) + "\"detail\" )"},
        {FormatCall("EPX_GETERRSTR_EX2", kHandle, &o1, &o1, &o1, &nullText),
         "EPX_GETERRSTR_EX2( " + kH + ", " + Addr(&o1) + "0x0000000B, " + Addr(&o1) + "0x0000000B, " + Addr(&o1) +
             "0x0000000B, " + Addr(&nullText) + "\"(nullptr)\" )"},
        {FormatCall("EPX_GETERRSTR_EX3", kHandle, &word, &o1, &o1, &o1, &o1, &o1, &o3, buffer1, 3u, buffer2, 4u),
         "EPX_GETERRSTR_EX3( " + kH + ", " + Addr(&word) + "0xFFFFFFFF, " + Addr(&o1) + "0x0000000B, " + Addr(&o1) +
             "0x0000000B, " + Addr(&o1) + "0x0000000B, " + Addr(&o1) + "0x0000000B, " + Addr(&o1) + "0x0000000B, " +
             Addr(&o3) + "0xFFFFFFFF, \"abc\", 0x00000003, \"xyzw\", 0x00000004 )"},
        {FormatCall("EPX_GETERRSTR_EX3", kHandle, static_cast<int32_t*>(nullptr), &o1, &o1, &o1, &o1, &o1, &o1,
                    static_cast<char*>(nullptr), 0u, buffer1, 0u),
         "EPX_GETERRSTR_EX3( " + kH + ", " + kNull + ", " + Addr(&o1) + "0x0000000B, " + Addr(&o1) + "0x0000000B, " +
             Addr(&o1) + "0x0000000B, " + Addr(&o1) + "0x0000000B, " + Addr(&o1) + "0x0000000B, " + Addr(&o1) +
             "0x0000000B, \"(nullptr)\", 0x00000000, \"\", 0x00000000 )"},
        {FormatCall("EPX_GET_CONTEXT_CONST", kHandle, static_cast<const char*>(nullptr), &o1),
         "EPX_GET_CONTEXT_CONST( " + kH + ", \"(nullptr)\", " + Addr(&o1) + "0x0000000B )"},
        {FormatCall("EPX_PROCESS_MCL_COMMAND", "a%sb \"q\""), "EPX_PROCESS_MCL_COMMAND( \"a%sb \"q\"\" )"},
        {FormatCall("EPX_PORT_CONNECT", kHandle, 2u, 3, -4, "port", 5),
         "EPX_PORT_CONNECT( " + kH + ", 0x00000002, 0x00000003, 0xFFFFFFFC, \"port\", 0x00000005 )"},
        {FormatCall("EPX_INIT", -1, "t", 2u, static_cast<const char*>(nullptr), 3u, 4, 5, &newHandle),
         "EPX_INIT( 0xFFFFFFFF, \"t\", 0x00000002, \"(nullptr)\", 0x00000003, 0x00000004, 0x00000005, " +
             Addr(&newHandle) + "0x0000000000ABCDEF )"},
        {FormatCall("EPX_INIT3", 1, "t", 2u, "s", 3u, 4, 5, static_cast<EPX_HANDLE*>(nullptr), uint64_t{0x42}),
         "EPX_INIT3( 0x00000001, \"t\", 0x00000002, \"s\", 0x00000003, 0x00000004, 0x00000005, " + kNull +
             ", 0x0000000000000042 )"},
        {FormatCall("EPX_INIT_EX", 1, "t", 2u, "s", 3u, 4, 5, &options, &newHandle),
         "EPX_INIT_EX( 0x00000001, \"t\", 0x00000002, \"s\", 0x00000003, 0x00000004, 0x00000005, " + Addr(&options) +
             "{ 0x00000005, 0x00000030, " + zero64 + ", " + zero64 + ", \"opt\", " + zero64 + ", " + zero64 +
             ", \"(nullptr)\", " + zero64 + ", " + zero64 + ", " + zero64 + ", " + zero64 +
             ", 0x0000000000000099 }, " + Addr(&newHandle) + "0x0000000000ABCDEF )"},
        {FormatCall("EPX_INIT_EX", 1, "t", 2u, "s", 3u, 4, 5, static_cast<InitExOptions*>(nullptr), &newHandle),
         "EPX_INIT_EX( 0x00000001, \"t\", 0x00000002, \"s\", 0x00000003, 0x00000004, 0x00000005, " + kNull + ", " +
             Addr(&newHandle) + "0x0000000000ABCDEF )"},
        {FormatCall("EPX_RUN_EX", kHandle, 1, &run),
         "EPX_RUN_EX( " + kH + ", 0x00000001, " + Addr(&run) + "{ 0x00000001, 0x00000002, 0xFFFFFFFF } )"},
        {FormatCall("EPX_RUN_EX", kHandle, 1, static_cast<RunExOptions*>(nullptr)),
         "EPX_RUN_EX( " + kH + ", 0x00000001, " + kNull + " )"},
        {FormatCall("EPX_READREG", kHandle, 9u, &word),
         "EPX_READREG( " + kH + ", 0x00000009, " + Addr(&word) + "0xFFFFFFFF )"},
        {FormatCall("EPX_WRITEREG", kHandle, 9u, static_cast<int32_t*>(nullptr)),
         "EPX_WRITEREG( " + kH + ", 0x00000009, " + kNull + " )"},
        {FormatCall("EPX_READMEM", kHandle, 2u, 16, 3, words),
         "EPX_READMEM( " + kH + ", 0x00000002, 0x00000010, 0x00000003, " + Addr(words) + "0x00000010 )"},
        {FormatCall("EPX_READMEM", kHandle, 2u, 16, 0, static_cast<int32_t*>(nullptr)),
         "EPX_READMEM( " + kH + ", 0x00000002, 0x00000010, 0x00000000, " + kNull + " )"},
        {FormatCall("EPX_WRITEMEM", kHandle, 2u, 16, 0, empty.noWords()),
         "EPX_WRITEMEM( " + kH + ", 0x00000002, 0x00000010, 0x00000000, " + Addr(empty.noWords()) + "(empty) )"},
        {FormatCall("EPX_READMEM_EX", kHandle, 2u, 16, 3, 7u, "ctx", 8u, words),
         "EPX_READMEM_EX( " + kH + ", 0x00000002, 0x00000010, 0x00000003, 0x00000007, \"ctx\", 0x00000008, " +
             Addr(words) + "0x00000010 )"},
        {FormatCall("EPX_WRITEMEM_EX", kHandle, 2u, 16, 0, 7u, "ctx", 8u, empty.noWords()),
         "EPX_WRITEMEM_EX( " + kH + ", 0x00000002, 0x00000010, 0x00000000, 0x00000007, \"ctx\", 0x00000008, " +
             Addr(empty.noWords()) + "(empty) )"},
        {FormatCall("EPX_READMEM_WITH_STAT", kHandle, 2u, 16, 2, 7u, "ctx", 8u, -9, words, 10, status),
         "EPX_READMEM_WITH_STAT( " + kH + ", 0x00000002, 0x00000010, 0x00000002, 0x00000007, \"ctx\", 0x00000008, " +
             "0xFFFFFFF7, " + Addr(words) + "0x00000010, 0x0000000A, " + Addr(status) + "{ 7, 0xFFFFFFFF } )"},
        {FormatCall("EPX_WRITEMEM_WITH_STAT", kHandle, 2u, 16, 0, 7u, "ctx", 8u, -9, empty.noWords(), 10,
                    static_cast<MemoryStatus*>(nullptr)),
         "EPX_WRITEMEM_WITH_STAT( " + kH + ", 0x00000002, 0x00000010, 0x00000000, 0x00000007, \"ctx\", " +
             "0x00000008, 0xFFFFFFF7, " + Addr(empty.noWords()) + "(empty), 0x0000000A, " + kNull + " )"},
        {FormatCall("EPX_SETUP_PROPERTIES", "props", names, values, 2),
         "EPX_SETUP_PROPERTIES( \"props\", " + Addr(names) + "\"n1\", " + Addr(values) + "\"(nullptr)\", 0x00000002 )"},
        {FormatCall("EPX_SETUP_PROPERTIES", "props", empty.noTexts(), static_cast<const char**>(nullptr), 0),
         "EPX_SETUP_PROPERTIES( \"props\", " + Addr(empty.noTexts()) + "(empty), " + kNull + ", 0x00000000 )"},
        {FormatCall("EPX_SET_DB_ACCESS", uint64_t{0x7F0012345678}), "EPX_SET_DB_ACCESS( 0x00007F0012345678 )"},
        {FormatCall("EPX_GET_PROF_COLLECTOR_HANDLE", kHandle, &newHandle),
         "EPX_GET_PROF_COLLECTOR_HANDLE( " + kH + ", " + Addr(&newHandle) + "0x0000000000ABCDEF )"},
        {FormatCall("EPX_STAT_EX", kHandle, static_cast<uint32_t*>(nullptr)), "EPX_STAT_EX( " + kH + ", " + kNull + " )"},
        {FormatCall("EPX_GET_EXEC_PACKET_INFO", kHandle, &packets),
         "EPX_GET_EXEC_PACKET_INFO( " + kH + ", " + Addr(&packets) + "??? )"},
        {FormatCall("EPX_GET_PIPELINE_INFO", kHandle, &pipeline),
         "EPX_GET_PIPELINE_INFO( " + kH + ", " + Addr(&pipeline) + "??? )"},
        {FormatCall("EPX_SET_SYMBOL_INFO", kHandle, &symbols), "EPX_SET_SYMBOL_INFO( " + kH + ", " + Addr(&symbols) + "??? )"},
    };
    // EXPECT_EQ goes on after a mismatch, so one run reports every form that differs.
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// Covers the levels at which a list can be missing: no pointer to the list pointer, a null list
// pointer, a list of no records, and a count without a record table. Each level that exists adds
// its own address to the text.
TEST_F(Traced, ConfigurationListForms) {
    ConfigParamList* nullList = nullptr;
    ConfigParamList emptyList{};
    ConfigParamList* emptyPointer = &emptyList;
    ConfigParamList headless{};
    // The count says 2 but the record pointer is null, so a trace that trusted the count alone
    // would read through null.
    headless.count = 2;
    ConfigParamList* headlessPointer = &headless;
    const std::string call = "EPX_CONFIG( " + kH + ", ";
    const std::string tail = ", \"cfg\", 5 )";

    EXPECT_EQ(FormatCall("EPX_CONFIG", kHandle, static_cast<ConfigParamList**>(nullptr), "cfg", EPX_CODE(5)),
              call + kNull + tail);
    EXPECT_EQ(FormatCall("EPX_CONFIG", kHandle, &nullList, "cfg", EPX_CODE(5)), call + Addr(&nullList) + kNull + tail);
    // With a count of 0 the record pointer prints as an address and empty braces even though it is
    // null. The (nullptr) form is expected only when the count is not 0, as in the next check.
    EXPECT_EQ(FormatCall("EPX_CONFIG", kHandle, &emptyPointer, "cfg", EPX_CODE(5)),
              call + Addr(&emptyPointer) + Addr(&emptyList) + "{ 0x00000000, *0x0000000000000000 = {  } }" + tail);
    EXPECT_EQ(FormatCall("EPX_CONFIG", kHandle, &headlessPointer, "cfg", EPX_CODE(5)),
              call + Addr(&headlessPointer) + Addr(&headless) + "{ 0x00000002, " + kNull + " }" + tail)
        << "a count without records is not read";
}

// The record's type decides which members of its value and extra are printed, so each case fills
// just the members that its type shows. In every form the type, name and id come first, and the
// rest depends on the type.
TEST_F(Traced, ConfigurationRecordForms) {
    const char* texts[2] = {"a", nullptr};
    char bounded[4] = {'x', 'y', 'z', 'w'};  // no terminating zero within its size
    // The size passed with this buffer is 6, but the text ends at the inner zero, so "ab" is
    // expected and "cd" is not.
    char withZero[6] = {'a', 'b', '\0', 'c', 'd', '\0'};
    auto param = [](int32_t type, const char* name, int32_t id, int32_t count, int32_t size) {
        EPX_CONFIG_PARAM p;
        // Cleared whole, so a value or extra that a case leaves unset prints as null or zero
        // instead of leftover bytes.
        std::memset(&p, 0, sizeof p);
        p.type = type;
        p.name = name;
        p.id = id;
        p.count = count;
        p.size = size;
        return p;
    };
    std::vector<std::pair<EPX_CONFIG_PARAM, std::string>> cases;
    // The record is copied, which lets p be reused for the next case. The copy still points to the
    // local arrays above, so those must live until the texts are compared.
    auto add = [&cases](EPX_CONFIG_PARAM p, std::string expected) { cases.emplace_back(p, std::move(expected)); };

    EPX_CONFIG_PARAM p = param(0, "list", -1, 2, 0);
    p.value.texts = texts;
    p.extra.number = 9;
    add(p, "{ 0, \"list\", 0xFFFFFFFF, { 0x00000002, { \"a\", \"(nullptr)\" }, 0x00000009 } }");
    // A count of 3 without a table prints (nullptr) in place of the braces; the next case has a
    // table but a count of 0 and prints empty braces.
    p = param(0, "none", 1, 3, 0);
    add(p, "{ 0, \"none\", 0x00000001, { 0x00000003, (nullptr), 0x00000000 } }");
    p = param(0, "zero", 1, 0, 0);
    p.value.texts = texts;
    add(p, "{ 0, \"zero\", 0x00000001, { 0x00000000, {  }, 0x00000000 } }");
    // With a count of 1 this type prints the whole text although the size is 0. With the count of
    // 2 in the next case the size is the bound, so 3 of the 4 characters appear.
    p = param(1, "one", 2, 1, 0);
    p.value.text = "text";
    add(p, "{ 1, \"one\", 0x00000002, { 1, 0x00000000, \"text\" } }");
    p = param(1, "buf", 2, 2, 3);
    p.value.buffer = bounded;
    add(p, "{ 1, \"buf\", 0x00000002, { 2, 0x00000003, \"xyz\" } }");
    p = param(10, "ten", 2, 1, 0);
    p.value.text = "t";
    add(p, "{ A, \"ten\", 0x00000002, { 1, 0x00000000, \"t\" } }");
    // A negative size must give an empty text, not a huge length. The count prints as a bare code,
    // FFFFFFFF, while the size has the 0x form, 0xFFFFFFFE.
    p = param(10, "tenbuf", 2, -1, -2);
    p.value.buffer = bounded;
    add(p, "{ A, \"tenbuf\", 0x00000002, { FFFFFFFF, 0xFFFFFFFE, \"\" } }");
    // Two numbers are printed whatever the count says: it is 10 here, shown as A. The second
    // number, -13, appears as 0xFFFFFFF3.
    p = param(2, "nums", 3, 10, -1);
    p.value.numbers[0] = 12;
    p.value.numbers[1] = -13;
    add(p, "{ 2, \"nums\", 0x00000003, { A, 0xFFFFFFFF, 0x0000000C, 0xFFFFFFF3 } }");
    p = param(3, "path", 4, 0, 6);
    p.value.buffer = withZero;
    add(p, "{ 3, \"path\", 0x00000004, { 0, 0x00000006, \"ab\" } }");
    p = param(3, "absent", 4, 0, 6);
    add(p, "{ 3, \"absent\", 0x00000004, { 0, 0x00000006, \"(nullptr)\" } }");
    // The buffer has no terminating zero, so the size of 4 has to bound the read even though the
    // count is 1. This type also prints the text in extra.
    p = param(5, "five", 5, 1, 4);
    p.value.buffer = bounded;
    p.extra.text = "e5";
    add(p, "{ 5, \"five\", 0x00000005, { 1, 0x00000004, \"xyzw\", \"e5\" } }");
    // Name, value and extra are all null, and each prints as a quoted "(nullptr)".
    p = param(8, nullptr, 6, 0, 0);
    add(p, "{ 8, \"(nullptr)\", 0x00000006, { 0, 0x00000000, \"(nullptr)\", \"(nullptr)\" } }");
    for (int32_t type : {4, 6, 7, 9, 11, -1}) {
        p = param(type, "q", 7, 1, 1);
        p.value.text = "never shown";
        add(p, "{ " + std::string(type == -1 ? "FFFFFFFF" : type == 11 ? "B" : std::to_string(type)) +
                   ", \"q\", 0x00000007, ??? }");
    }

    // An empty list of texts arrives without a table (the form 01 00): still no texts.
    p = param(0, "empty", 1, 0, 0);
    add(p, "{ 0, \"empty\", 0x00000001, { 0x00000000, {  }, 0x00000000 } }");

    // Each record gets a new stream with an empty name, so Finish returns the record's text alone.
    for (const auto& c : cases) {
        ArgumentStream stream("");
        stream.PrintConfigParam(c.first);
        EXPECT_EQ(stream.Finish(), c.second);
    }

    // A whole list: the records joined by ", " inside the list's braces.
    std::vector<EPX_CONFIG_PARAM> records = {cases[3].first, cases[7].first};
    // The list only points into the vector, which must not grow while the list is in use. Its
    // records are the cases "one" (index 3) and "nums" (index 7); the expected text uses the same
    // indices, so the two sides stay in step if cases are added.
    ConfigParamList list{2, records.data()};
    ConfigParamList* listPointer = &list;
    ArgumentStream stream("");
    stream.PrintConfigList(&listPointer);
    EXPECT_EQ(stream.Finish(), Addr(&listPointer) + Addr(&list) + "{ 0x00000002, *" + Hex64(records.data()) +
                                   " = { " + cases[3].second + ", " + cases[7].second + " } }");
}

TEST_F(Traced, ResultsAreAppendedInTheirForms) {
    // The lambdas bring calls with different argument types under one signature, so that they fit
    // in one table.
    const struct {
        std::function<void(std::string&)> append;
        const char* expected;
    } cases[] = {
        {[](std::string& t) { AppendResult(t, int32_t{-1}); }, "X = 0xFFFFFFFF"},
        {[](std::string& t) { AppendResult(t, uint32_t{0x10}); }, "X = 0x00000010"},
        {[](std::string& t) { AppendResult(t, "text"); }, "X = \"text\""},
        {[](std::string& t) { AppendResult(t, static_cast<const char*>(nullptr)); }, "X = \"(nullptr)\""},
        {[](std::string& t) { AppendStatusResult(t, EPX_CODE(0)); }, "X = 0"},
        {[](std::string& t) { AppendResult(t, EPX_CODE(0xABC)); }, "X = ABC"},
    };
    for (const auto& c : cases) {
        // Starting with a text that is not empty shows that the result is added after it and
        // replaces nothing.
        std::string text = "X";
        c.append(text);
        EXPECT_EQ(text, c.expected);
    }
}

// Has no fixture and needs argument tracing to be off already, so any test that switches it on has
// to switch it off again.
TEST(Untraced, TextsAreTheNameAloneAndResultsAddNothing) {
    int32_t* bogus = reinterpret_cast<int32_t*>(uintptr_t{0x10});  // never to be read
    EXPECT_EQ(FormatCall("EPX_READREG", kHandle, 1u, bogus), "EPX_READREG");
    EXPECT_EQ(FormatCall("EPX_HALT", kHandle, 1), "EPX_HALT");
    std::string text = "EPX_STAT";
    // With tracing off, a code, an integer and a text must all leave the string as it was.
    AppendResult(text, EPX_CODE(1));
    AppendResult(text, int32_t{2});
    AppendResult(text, "x");
    EXPECT_EQ(text, "EPX_STAT");
}

// ---- traced calls ---------------------------------------------------------------

namespace {

// The expected log lines around a call differ only in b, which is 2 before the call and 3 after
// it. The "-" and the 0 belong to a row without a context and with tag 0, such as Row() makes.
std::string Before(const std::string& text) { return "ctx=- tag=0 a=3 b=2 | " + text; }
std::string After(const std::string& text) { return "ctx=- tag=0 a=3 b=3 | " + text; }

// Counts how often a fake was entered, which shows whether the call went through even when no line
// was logged.
int g_calls = 0;

int32_t FakeHalt(EPX_HANDLE, int32_t) { return ++g_calls, 0; }
EPX_CODE FakeStat(EPX_HANDLE) { return ++g_calls, EPX_CODE(0); }
void FakeSetDbAccess(uint64_t) { ++g_calls; }
void FakeSetSymbolInfo(EPX_HANDLE, SymbolInfo*) { ++g_calls; }
int32_t FakeReadRegister(EPX_HANDLE, uint32_t, int32_t*) { return ++g_calls, 1; }
// Writes 0xA0, 0xA1 and so on, so the data differs before and after the call. The caller's array
// must have room for count elements.
int32_t FakeReadMemory(EPX_HANDLE, uint32_t, int32_t, int32_t count, int32_t* data) {
    for (int32_t i = 0; i < count; ++i) data[i] = 0xA0 + i;
    return ++g_calls, 7;
}
const char* FakeErrorText(EPX_HANDLE) { return ++g_calls, nullptr; }
// Opens the log gate from inside the call, after the moment for the first line has passed and
// before the moment for the second.
int32_t FakeHaltThatStartsLogging(EPX_HANDLE, int32_t) {
    yv_logger_set_enabled(1);
    return ++g_calls, -1;
}

template <typename Fn>
TracedFunction Row(Fn* entry, const char* name) {
    // The cast to void* drops the function's type, so the type named in Call<...> must match the
    // fake; the compiler cannot check it.
    return TracedFunction{reinterpret_cast<void*>(entry), name, nullptr, 0};
}

class TracedCall : public ::testing::Test {
protected:
    // The counter is shared by all the fakes, so it has to start at 0 for each test if exact
    // counts are to be compared.
    TracedCall() { g_calls = 0; }
    ~TracedCall() override { yv_logger_set_params_traced(0); }
};

}  // namespace

// Argument tracing is off here, so neither the arguments nor the result 0 may show; the two lines
// still appear, and the result still reaches the caller.
TEST_F(TracedCall, WithoutArgumentsBothLinesAreTheName) {
    LogCapture log;
    EXPECT_EQ(Row(&FakeHalt, "EPX_HALT").Call<EPX_HALT_FN>(kHandle, 1), 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{Before("EPX_HALT"), After("EPX_HALT")}));
}

// The arguments are formatted again after the call. The same array therefore shows its first
// element as 0x00000000 in the first line and as 0x000000A0 in the second, followed by the result
// 7.
TEST_F(TracedCall, WithArgumentsTheAfterLineShowsOutValuesAndTheResult) {
    yv_logger_set_params_traced(1);
    LogCapture log;
    int32_t data[2] = {0, 0};
    EXPECT_EQ(Row(&FakeReadMemory, "EPX_READMEM").Call<EPX_READMEM_FN>(kHandle, 2u, 16, 2, data), 7);
    const std::string call = "EPX_READMEM( " + kH + ", 0x00000002, 0x00000010, 0x00000002, " + Addr(data);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{Before(call + "0x00000000 )"), After(call + "0x000000A0 ) = 0x00000007")}));
}

// Four calls give four pairs of lines. A status result is a bare code, a null text is a quoted
// "(nullptr)", and functions that return nothing have the same text in both lines, without an
// equals sign.
TEST_F(TracedCall, ResultFormsOfStatusTextAndNoResult) {
    yv_logger_set_params_traced(1);
    LogCapture log;
    EXPECT_EQ(Row(&FakeStat, "EPX_STAT").Call<EPX_STAT_FN>(kHandle), EPX_CODE(0));
    EXPECT_EQ(Row(&FakeErrorText, "EPX_GETERRSTR").Call<EPX_GETERRSTR_FN>(kHandle), nullptr);
    Row(&FakeSetDbAccess, "EPX_SET_DB_ACCESS").Call<EPX_SET_DB_ACCESS_FN>(uint64_t{0x1234});
    SymbolInfo symbols{};
    Row(&FakeSetSymbolInfo, "EPX_SET_SYMBOL_INFO").Call<EPX_SET_SYMBOL_INFO_FN>(kHandle, &symbols);
    const std::string db = "EPX_SET_DB_ACCESS( 0x0000000000001234 )";
    const std::string symbol = "EPX_SET_SYMBOL_INFO( " + kH + ", " + Addr(&symbols) + "??? )";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               Before("EPX_STAT( " + kH + " )"), After("EPX_STAT( " + kH + " ) = 0"),
                               Before("EPX_GETERRSTR( " + kH + " )"), After("EPX_GETERRSTR( " + kH + " ) = \"(nullptr)\""),
                               Before(db), After(db), Before(symbol), After(symbol)}));
    EXPECT_EQ(g_calls, 4);
}

TEST_F(TracedCall, GateSwitchedOffBetweenTheLinesLeavesTheBeforeLineAlone) {
    LogCapture log;
    // Runs when the first line arrives, so the gate closes between that line and the driver call.
    log.on_line = [](const std::string&) { yv_logger_set_enabled(0); };
    EXPECT_EQ(Row(&FakeHalt, "EPX_HALT").Call<EPX_HALT_FN>(kHandle, 1), 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{Before("EPX_HALT")}));
    // The call has to happen even though its second line is dropped.
    EXPECT_EQ(g_calls, 1);
}

TEST_F(TracedCall, GateSwitchedOnDuringTheCallGivesTheAfterLineAlone) {
    LogCapture log;
    // Placed after the capture is set up, so that the gate is closed when the call begins; the
    // fake then opens it.
    yv_logger_set_enabled(0);
    EXPECT_EQ(Row(&FakeHaltThatStartsLogging, "EPX_HALT").Call<EPX_HALT_FN>(kHandle, 1), -1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{After("EPX_HALT")}));
}

TEST_F(TracedCall, ArgumentTracingSwitchedBetweenTheLinesIsAskedForEachText) {
    yv_logger_set_params_traced(1);
    LogCapture log;
    // Switches argument tracing off as soon as the first line is out. The second line must then be
    // the bare name, with no arguments and no result, which shows that the switch is read
    // separately for each text.
    log.on_line = [](const std::string&) { yv_logger_set_params_traced(0); };
    Row(&FakeHalt, "EPX_HALT").Call<EPX_HALT_FN>(kHandle, -1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{Before("EPX_HALT( " + kH + ", 0xFFFFFFFF )"), After("EPX_HALT")}));
}

TEST_F(TracedCall, NothingIsFormattedWhileTheGateIsOff) {
    yv_logger_set_params_traced(1);
    int32_t* bogus = reinterpret_cast<int32_t*>(uintptr_t{0x10});  // formatting it would fault
    // The fake ignores its pointer, so only the formatting could read the bad address. The result
    // 1 and the count show that the call itself is still made.
    EXPECT_EQ(Row(&FakeReadRegister, "EPX_READREG").Call<EPX_READREG_FN>(kHandle, 1u, bogus), 1);
    EXPECT_EQ(g_calls, 1);
}

// The context's name and the tag 7 come from the row, not from the call, and must appear in the
// line before the call as well as in the one after it.
TEST_F(TracedCall, TheRowsContextAndTagTravelWithBothLines) {
    struct Context : Logging::ILoggerContext {
        const char* GetName() const override { return "drv"; }
    } context;
    LogCapture log;
    TracedFunction row{reinterpret_cast<void*>(&FakeHalt), "EPX_HALT", &context, 7};
    row.Call<EPX_HALT_FN>(kHandle, 1);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"ctx=drv tag=7 a=3 b=2 | EPX_HALT", "ctx=drv tag=7 a=3 b=3 | EPX_HALT"}));
}

// A null entry must lead to an exception with the function's name, not to a jump through a null
// pointer. The check has to come before the first line, or the log would show a call that never
// began.
TEST_F(TracedCall, AMissingEntryPointIsRefusedBeforeAnyLine) {
    LogCapture log;
    TracedFunction row{nullptr, "EPX_HALT", nullptr, 0};
    EXPECT_FALSE(row.IsResolved());
    try {
        row.Call<EPX_HALT_FN>(kHandle, 1);
        // Without this line the test would also pass if the call returned normally.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Entry point EPX_HALT is not exported by the driver library");
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(TraceForms, EveryEntryPointOfTheDriverInterfaceHasOne) {
    // Instantiates the traced call of all 69 parameter lists: a list that
    // carries an array no overload knows the count of fails to compile.
    std::vector<const void*> calls;
// Adds _FN to the entry's name to get its function type. Taking the address of Run makes the
// compiler generate its body, and nothing is called; the id, result and params are not used.
#define EPX_TRACED_CALL(id, name, result, params) \
    calls.push_back(reinterpret_cast<const void*>(&detail::TracedCall<name##_FN>::Run));
    // Expands to one push_back for each entry of the table, so a new entry is covered without a
    // change here. The count below then has to agree with kEpxEntryPointCount.
    EPX_ENTRY_POINTS(EPX_TRACED_CALL)
#undef EPX_TRACED_CALL
    EXPECT_EQ(calls.size(), static_cast<size_t>(kEpxEntryPointCount));
}
