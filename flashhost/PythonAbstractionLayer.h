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

#include <string>
#include <vector>

#include "FlashImageObj.h"

class PythonAbstractionLayer {
public:
    // `properties` is the command's "properties" value as JSON text ("null\n"
    // when the command has none).
    static bool LoadImages(const std::vector<FlashImageObj>& images, const std::string& properties);
    static bool PerformOperation(const std::string& cmd, const std::string& properties);
};
