// The host module and the bridge inside one process, with the callbacks
// recorded instead of sent: what a script sees of the module, and what the
// host makes of the script's errors.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PythonAbstractionLayer.h"
#include "PythonPaths.h"
#include "ScriptCallbacks.h"

namespace fs = std::filesystem;

namespace {

// Throws rather than returning an empty path, since the tree's links are made from these values.
std::string RequiredEnv(const char* name)
{
    const char* value = getenv(name);
    if (value == nullptr) {
        throw std::runtime_error(std::string(name) + " is not set: run the tests through ctest");
    }
    return value;
}

// An installation: <root>/FlashHost holds the script, <root>/Dravik/bin the
// Python home and library links.
class ScriptTree {
public:
    ScriptTree()
    {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/flashpython-XXXXXX";
        root = mkdtemp(pattern);
        base = root / "FlashHost";
        fs::create_directories(base);
        fs::create_directories(root / "Dravik/bin");
        // Creating a link makes no parent directories, so those above come first. The suffix is
        // appended as plain text because operator/ would discard the base if the suffix began with
        // a slash.
        fs::create_directory_symlink(RequiredEnv("FLASHHOST_PYTHON_HOME"),
                                     base.string() + python_paths::kHomeSuffix);
        fs::create_symlink(RequiredEnv("FLASHHOST_PYTHON_LIBRARY"), base.string() + python_paths::kLibrarySuffix);
    }
    // remove_all deletes the links themselves without following them, so the Python installation
    // they point to stays.
    ~ScriptTree() { fs::remove_all(root); }

    // Opening truncates, so a later call replaces the script. The temporary stream is closed at
    // the end of the statement, which puts the whole text in the file before it is loaded.
    void WriteScript(const std::string& text) const { std::ofstream(base / "FlashPython.py") << text; }

    fs::path root;
    fs::path base;
};

// Binds the global callbacks to recorders for the length of one test. Each test gets a new
// fixture, and with it a new tree and an empty reply list, while the interpreter lives on in the
// process.
class FlashPythonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Held only until SetUp returns: every report takes callback_mutex itself, so a script run
        // under this lock would block.
        std::lock_guard<std::mutex> lock(callback_mutex);
        base_directory = tree.base.string();
        progress_callback = [this](const std::string& text, int percent) { replies.emplace_back("progress", text + "|" + std::to_string(percent)); };
        message_callback = [this](const std::string& text, int level) { replies.emplace_back("message", text + "|" + std::to_string(level)); };
        // The exchange returns the flag and clears it in one step, so one cancel gives true once
        // and false afterwards.
        cancel_check_callback = [this] { return std::exchange(cancel, false); };
    }
    // The recorders capture this fixture and must be gone before it is destroyed. Emptied
    // callbacks throw std::bad_function_call when called, which one test relies on by calling this
    // early.
    void TearDown() override
    {
        std::lock_guard<std::mutex> lock(callback_mutex);
        progress_callback = nullptr;
        message_callback = nullptr;
        cancel_check_callback = nullptr;
    }

    // Runs exec_command with the given script and returns its standard output.
    std::string Exec(const std::string& script, const std::string& cmd = "run",
                     const std::string& properties = "{}")
    {
        tree.WriteScript(script);
        ::testing::internal::CaptureStdout();
        // The outcome goes to `result` because the return value of Exec is taken by the captured
        // output.
        result = PythonAbstractionLayer::PerformOperation(cmd, properties);
        return ::testing::internal::GetCapturedStdout();
    }

    // Flattens the replies to "kind:text|number" in arrival order, for example "message:True|1",
    // so one comparison covers content, count and order.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& reply : replies) {
            texts.push_back(reply.first + ":" + reply.second);
        }
        return texts;
    }

    ScriptTree tree;
    std::vector<std::pair<std::string, std::string>> replies;
    bool cancel = false;
    bool result = false;
};

// A script whose exec_command runs the Python statements given as the command
// and reports each expression's repr as a message.
const char kEvaluator[] = R"(
import FlashPythonFramework as F
class FlashPython(F.FlashPythonInstance):
    def __init__(self, server):
        F.FlashPythonInstance.__init__(self, server)
        self.server = server
    def load_image(self, images, properties):
        pass
    def exec_command(self, command, properties):
        for line in command.split(';'):
            try:
                self.push_message(repr(eval(line.strip())), 1)
            except Exception as e:
                self.push_message(type(e).__name__, 2)
    def shut_down(self):
        self.push_message('shut_down', 1)
)";

TEST_F(FlashPythonTest, ModuleShapeAsScriptsSeeIt)
{
    // A reply at level 1 holds the repr of the expression's value, one at level 2 the type name of
    // the exception it raised. 2**31 is one more than a 32-bit int can hold, so that call fails in
    // the argument conversion and records no progress.
    const struct {
        const char* expression;
        const char* reply;
    } cases[] = {
        {"(F.FlashImageObj().path, F.FlashImageObj().order)", "message:('', 0)|1"},
        {"setattr(F.FlashImageObj(), 'path', 'x')", "message:AttributeError|2"},
        {"setattr(F.FlashImageObj(), 'order', 1)", "message:AttributeError|2"},
        {"[hasattr(F.FlashPythonInstance, n) for n in ('load_image', 'exec_command', 'shut_down')]",
         "message:[False, False, False]|1"},
        {"[hasattr(F.FlashPythonInstance, n) for n in ('update_progress', 'push_message', 'check_is_cancel_set')]",
         "message:[True, True, True]|1"},
        {"F.FlashPythonInstance(object())", "message:ArgumentError|2"},
        {"F.FlashPythonInstance(F.FlashPythonServer()).check_is_cancel_set()", "message:False|1"},
        {"self.update_progress('big', 2**31)", "message:OverflowError|2"},
        {"self.update_progress(5, 1)", "message:ArgumentError|2"},
        {"type(self.server).__name__", "message:'FlashPythonServer'|1"},
    };
    std::string command;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // The evaluator splits the command at semicolons, so no expression in the table may
        // contain one.
        command += std::string(command.empty() ? "" : ";") + c.expression;
        expected.push_back(c.reply);
    }
    // shut_down runs after the command has returned, so its report closes the list.
    expected.push_back("message:shut_down|1");
    Exec(kEvaluator, command);
    EXPECT_TRUE(result);
    EXPECT_EQ(Messages(), expected);
}

TEST_F(FlashPythonTest, ReportTextsReachTheHostAsTheirBytes)
{
    const struct {
        const char* call;
        std::string reply;  // what the host got, or the evaluator's error message
        bool sent;
    } cases[] = {
        {"self.push_message('a\\udcffb', 3)", std::string("message:a\xff" "b|3"), true},
        {"self.update_progress('\\u00e9', 4)", "progress:\xc3\xa9|4", true},
        {"self.push_message(b'\\xfe\\x00', 5)", std::string("message:\xfe\0|5", 12), true},
        {"self.push_message('\\ud800', 6)", "message:UnicodeEncodeError|2", false},
    };
    std::string command;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        command += std::string(command.empty() ? "" : ";") + c.call;
        expected.push_back(c.reply);
        // A report that succeeds returns None, whose repr the evaluator pushes as a message of its
        // own. The refused call leaves only its exception's name.
        if (c.sent)
            expected.push_back("message:None|1");
    }
    expected.push_back("message:shut_down|1");
    Exec(kEvaluator, command);
    EXPECT_TRUE(result);
    EXPECT_EQ(Messages(), expected);
}

TEST_F(FlashPythonTest, SubclassWithoutBaseInitialisationIsRefused)
{
    // This __init__ skips the base class, so no C++ object stands behind self and Boost.Python
    // rejects the push_message call before it reaches a callback.
    const std::string out = Exec(R"(
import FlashPythonFramework as F
class FlashPython(F.FlashPythonInstance):
    def __init__(self, server):
        pass
    def exec_command(self, command, properties):
        self.push_message('never', 1)
)");
    EXPECT_FALSE(result);
    EXPECT_TRUE(replies.empty());
    EXPECT_NE(out.find("did not match C++ signature"), std::string::npos) << out;
}

TEST_F(FlashPythonTest, UnboundCallbacksPrintTheirFailureAndTheCheckGivesFalse)
{
    // Empties the callbacks before the script runs; the regular TearDown later just empties them
    // again.
    TearDown();
    const std::string out = Exec(R"(
import FlashPythonFramework as F
class FlashPython(F.FlashPythonInstance):
    def exec_command(self, command, properties):
        self.update_progress('p', 1)
        self.push_message('m', 1)
        print('check', self.check_is_cancel_set())
    def shut_down(self):
        print('shut_down')
)");
    EXPECT_TRUE(result);
    // Three failure lines for three calls: the progress, the message and the check, which still
    // returns False and lets the script go on to its end.
    EXPECT_EQ(out, "Loading python script at: " + tree.base.string() +
                       "/FlashPython.py\nbad_function_call\nbad_function_call\nbad_function_call\n"
                       "check False\nshut_down\n");
}

TEST_F(FlashPythonTest, OtherCallbackFailuresReachTheScriptWithTheirText)
{
    // Only the message callback is replaced. The progress recorder from SetUp stays bound and
    // carries the text that the script caught back to the test.
    message_callback = [](const std::string&, int) { throw std::runtime_error("reply could not be built"); };
    const std::string out = Exec(R"(
import FlashPythonFramework as F
class FlashPython(F.FlashPythonInstance):
    def exec_command(self, command, properties):
        try:
            self.push_message('m', 1)
        except RuntimeError as e:
            self.update_progress('caught: ' + str(e), 7)
    def shut_down(self):
        pass
)");
    EXPECT_TRUE(result);
    EXPECT_EQ(Messages(), std::vector<std::string>{"progress:caught: reply could not be built|7"});
}

TEST_F(FlashPythonTest, CancelIsReportedOnce)
{
    cancel = true;
    Exec(kEvaluator, "self.check_is_cancel_set();self.check_is_cancel_set()");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"message:True|1", "message:False|1", "message:shut_down|1"}));
}

TEST_F(FlashPythonTest, CommandTextKeepsEveryByte)
{
    // The script sends no reports, so a plain class without the module's base is enough. The
    // command needs its explicit length, as the literal alone would stop at the zero byte.
    const std::string out = Exec(R"(
import FlashPythonFramework
class FlashPython:
    def __init__(self, server): pass
    def exec_command(self, command, properties):
        print(ascii(command), len(command), type(command).__name__)
    def shut_down(self): pass
)", std::string("a\0b\xff", 4));
    EXPECT_TRUE(result);
    EXPECT_NE(out.find("\n'a\\x00b\\udcff' 4 str\n"), std::string::npos) << out;
}

TEST_F(FlashPythonTest, PythonErrorsArePrintedAsTheirValueOnly)
{
    // str() of a KeyError is the repr of its key, hence the quotes, and an exception raised
    // without a value gives an empty line. SystemExit is handled like the others: its value is
    // printed and the process goes on.
    const struct {
        const char* statement;
        const char* text;
    } cases[] = {
        {"raise RuntimeError('boom in exec')", "boom in exec"},
        {"raise KeyError('k')", "'k'"},
        {"raise ValueError", ""},
        {"import sys; sys.exit(3)", "3"},
        {"raise SystemExit", ""},
        {"raise RuntimeError('caf\\xe9')", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        const std::string out = Exec(std::string("import FlashPythonFramework\n"
                                                 "class FlashPython:\n"
                                                 "    def __init__(self, server): pass\n"
                                                 "    def exec_command(self, command, properties):\n"
                                                 "        ") +
                                     c.statement + "\n    def shut_down(self): print('shut_down')\n");
        EXPECT_FALSE(result) << c.statement;
        // Comparing the whole output also proves that no traceback is printed and that shut_down
        // is not called after a failed command.
        EXPECT_EQ(out, "Loading python script at: " + tree.base.string() + "/FlashPython.py\n" + c.text + "\n")
            << c.statement;
    }
}

TEST_F(FlashPythonTest, LoadImagesPassesCopiesInOrder)
{
    tree.WriteScript(R"(
import FlashPythonFramework as F
class FlashPython(F.FlashPythonInstance):
    def load_image(self, images, properties):
        for image in images:
            self.update_progress('%r:%d' % (image.path, image.order), len(images))
        self.push_message(repr(sorted(properties.items())), 2)
    def shut_down(self):
        self.push_message('shut_down', 1)
)");
    // The first image has the higher order, so the expected replies show that the list keeps its
    // sequence and is not sorted by `order`.
    const std::vector<FlashImageObj> images = {{"a.elf", 2}, {std::string("b\xff.bin"), 0}};
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(PythonAbstractionLayer::LoadImages(images, "{\"speed\": 4, \"mode\": \"x\"}"));
    ::testing::internal::GetCapturedStdout();
    // The 2 after each path is len(images). The script sorts the properties, so the expected text
    // does not depend on the order of the keys.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"progress:'a.elf':2|2", "progress:'b\\udcff.bin':0|2",
                                                    "message:[('mode', 'x'), ('speed', 4)]|2",
                                                    "message:shut_down|1"}));
}

}  // namespace
