// The Python bridge: runs one operation of the flash script FlashPython.py
// for a "load_images" or "exec_command" command.
//
// Both operations are called by JsonCmdHandler on the one script thread of
// the process (never on an I/O worker), one command at a time, in the order
// the commands arrived. They report back to the front end only through the
// callbacks of ScriptCallbacks.h (see the rules there). The result is true
// when the script's operation returned, false when a dependency was missing
// or a Python error ended the run; the command ends with "done" either way.
// A Python error must not leave them as an exception; any other exception
// (std::bad_function_call from an empty message callback, an exhausted
// memory) turns the command into an "error" reply.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FlashImageObj.h"

namespace boost { namespace python {
namespace api { class object; }
using api::object;
class dict;
}}  // namespace boost::python

// Lets one command at a time into the embedded interpreter; taken before
// callback_mutex and output_mutex.
extern std::mutex interpreter_mutex;

class PythonAbstractionLayer {
public:
    // `properties` is the command's "properties" value as JSON text ("null\n"
    // when the command has none).
    static bool LoadImages(const std::vector<FlashImageObj>& images, const std::string& properties);
    static bool PerformOperation(const std::string& cmd, const std::string& properties);

    // What a run does with the script's FlashPython object and the properties.
    using PythonOperation = std::function<void(const boost::python::object& instance,
                                               const boost::python::dict& properties)>;

    // The common runner: dependency check, interpreter, script load, the
    // FlashPython object, the properties dictionary, then the operation.
    static bool RunScript(const PythonOperation& operation, const std::string& properties);

    // Executes the Python source file `path` into the module `module_name`
    // (afresh at every call) and returns the module.
    static boost::python::object ImportModule(const std::string& module_name, const std::string& path,
                                              const boost::python::object& globals);
};
