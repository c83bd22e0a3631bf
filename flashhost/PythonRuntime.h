#pragma once
// The process's one embedded interpreter: brought up by the first script run,
// never shut down. Callers hold interpreter_mutex.
#include <string>

class PythonRuntime {
public:
    // Starts the interpreter with the given home unless it is running. A start
    // that failed is never retried: this and every later call return false
    // with the same text in `failure`.
    static bool Start(const std::string& home, std::string& failure);

    // Stops every Python thread for good, once no host thread runs scripts
    // any more: takes the interpreter's lock and never gives it back. Python
    // code and the host module, which runs only under that lock, are then
    // never entered again, so the process can end (and its static objects go)
    // while threads that a script started still exist. Ends the unfinished
    // console lines of the script. Nothing when the interpreter never ran.
    static void Halt();
};

// Holds the interpreter's global lock for the calling thread while it lives.
// Between runs no thread holds it, so threads that a script started go on.
class PythonGil {
public:
    PythonGil();
    ~PythonGil();
    PythonGil(const PythonGil&) = delete;
    PythonGil& operator=(const PythonGil&) = delete;

private:
    int state;  // PyGILState_STATE
};

// Takes the pending Python error, clearing it, and returns the text of its
// value: a str value unchanged, anything else as str() gives it.
std::string TakePythonErrorText();

// Writes out what the script left in sys.stdout and sys.stderr (streams a
// script put there included) and ends the script's unfinished console lines;
// the interpreter is never finalised, so nothing else would.
void FlushPythonStreams();
