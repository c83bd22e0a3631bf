/*
 * Runs the flash script for one command. LoadImages and PerformOperation wrap their script calls
 * in a function object and hand it to RunScript, which checks the files, starts the interpreter if
 * needed, and runs the operation while holding interpreter_mutex and, inside it, the Python lock.
 * Python errors are turned into text in RunInInterpreter and logged by RunScript, so callers see
 * them only as a false result.
 */
#include "PythonAbstractionLayer.h"

#include <sys/stat.h>

#include <boost/python.hpp>

#include "ClientLog.h"
#include "FlashPythonFramework.h"
#include "PythonPaths.h"
#include "PythonRuntime.h"
#include "PythonText.h"
#include "ScriptCallbacks.h"

namespace bp = boost::python;

std::mutex interpreter_mutex;

namespace {

// Loads a script from source into the module of the given name, executing it
// again into the same module object when it exists (its top-level names stay
// until the file binds them again). A module whose first load fails is
// dropped. Compiling from the source text means no cached bytecode can be
// stale and nothing is written beside the script.
constexpr const char kLoadModule[] =
    "import sys, types\n"
    "new_module = sys.modules.get(module_name)\n"
    "fresh = new_module is None\n"
    "if fresh:\n"
    "    new_module = types.ModuleType(module_name)\n"
    "    sys.modules[module_name] = new_module\n"
    "new_module.__file__ = path\n"
    "try:\n"
    "    with open(path, 'rb') as source_file:\n"
    "        source = source_file.read()\n"
    "    exec(compile(source, path, 'exec', dont_inherit=True), new_module.__dict__)\n"
    "except BaseException:\n"
    "    if fresh:\n"
    "        del sys.modules[module_name]\n"
    "    raise\n";

// Gives one sentence for each path that stat() cannot reach, joined in the order home, script,
// library; an empty result means all three exist.
std::string MissingDependencies(const PythonPaths& paths)
{
    std::string missing;
    for (const std::string* path : {&paths.home, &paths.script, &paths.library}) {
        struct stat info;
        if (::stat(path->c_str(), &info) != 0) {
            missing += *path + " not found. ";
        }
    }
    return missing;
}

// Steps of a run that need the interpreter; a Python error ends them with its
// text in `error`.
bool RunInInterpreter(const PythonAbstractionLayer::PythonOperation& operation, const std::string& properties,
                      const std::string& script, std::string& error)
{
    try {
        const bp::object globals = bp::import("__main__").attr("__dict__");
        const bp::object module = PythonAbstractionLayer::ImportModule("FlashPython", script, globals);
        // The script's class is instantiated anew for each run, so state kept on the instance does
        // not carry over, while names in the module can.
        const bp::object instance = module.attr("FlashPython")(bp::object(FlashPythonServer()));
        // The JSON value must be something dict() accepts: "null" loads as None, which raises a
        // TypeError here, and the operation is then not called.
        const bp::dict props(bp::import("json").attr("loads")(PythonText(properties)));
        operation(instance, props);
        return true;
    } catch (const bp::error_already_set&) {
        // Must happen while the caller still holds the Python lock, since it reads and releases
        // Python objects.
        error = TakePythonErrorText();
        return false;
    }
}

}  // namespace

bool PythonAbstractionLayer::LoadImages(const std::vector<FlashImageObj>& images, const std::string& properties)
{
    return RunScript(
        [&images](const bp::object& instance, const bp::dict& props) {
            bp::list list;
            for (const FlashImageObj& image : images) {
                // Converting the image needs the class that FlashPythonFramework registers when it
                // is imported, so the script must have imported it by now; otherwise this raises a
                // TypeError.
                list.append(image);
            }
            instance.attr("load_image")(list, props);
            // Skipped when load_image raises, because the Python error leaves the lambda at once.
            instance.attr("shut_down")();
        },
        properties);
}

bool PythonAbstractionLayer::PerformOperation(const std::string& cmd, const std::string& properties)
{
    return RunScript(
        [&cmd](const bp::object& instance, const bp::dict& props) {
            instance.attr("exec_command")(PythonText(cmd), props);
            instance.attr("shut_down")();
        },
        properties);
}

bool PythonAbstractionLayer::RunScript(const PythonOperation& operation, const std::string& properties)
{
    const PythonPaths paths = PythonPaths::ForBase(current_base_directory());
    const std::string missing = MissingDependencies(paths);
    if (!missing.empty()) {
        // Reported before the interpreter is touched, so a later command can still succeed once
        // the files are there. A failed PythonRuntime::Start, in contrast, is final for the
        // process.
        call_message_callback("Python dependencies not detected. " + missing, 3);
        return false;
    }
    console_write("Loading python script at: " + paths.script + "\n");
    console_flush();

    std::lock_guard<std::mutex> lock(interpreter_mutex);
    std::string failure;
    if (!PythonRuntime::Start(paths.home, failure)) {
        console_write(failure + "\n");
        console_flush();
        return false;
    }
    std::string error;
    bool completed;
    {
        // The inner scope gives the Python lock up before the host logs the error. Flushing first
        // puts the script's last output, even an unfinished line, ahead of that error text.
        PythonGil gil;
        completed = RunInInterpreter(operation, properties, paths.script, error);
        FlushPythonStreams();
    }
    if (!completed) {
        console_write(error + "\n");
    }
    console_flush();
    return completed;
}

bp::object PythonAbstractionLayer::ImportModule(const std::string& module_name, const std::string& path,
                                                const bp::object& globals)
{
    // The loader's own names, such as fresh and source, land in this separate dictionary instead
    // of in globals, and new_module is read back from it.
    bp::dict locals;
    locals["module_name"] = bp::str(module_name);
    locals["path"] = PythonText(path);
    bp::exec(kLoadModule, globals, locals);
    return locals["new_module"];
}
