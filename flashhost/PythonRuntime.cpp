/*
 * Starts the embedded interpreter at most once per process and gives the helpers that code using
 * it needs. Start() registers the host's module, initialises Python, installs the console and then
 * releases the Python lock, so later users take it through PythonGil. The outcome stays in
 * runtime_state, and later calls only report it. TakePythonErrorText and FlushPythonStreams must
 * be called with the lock held, while Halt takes it itself and keeps it.
 */
#include "PythonRuntime.h"

#include <Python.h>

#include "FlashPythonFramework.h"
#include "PythonConsole.h"
#include "PythonPaths.h"
#include "PythonText.h"

namespace {

enum class RuntimeState { NotStarted, Running, Failed };

// Leaves NotStarted once and never returns to it; after a failed start, each later call gets the
// same start_failure text.
RuntimeState runtime_state = RuntimeState::NotStarted;
std::string start_failure;

// The home the interpreter was started with; kept for the life of the process.
std::string python_home;
std::string python_program;

std::string StatusText(const PyStatus& status)
{
    std::string text = "Python initialisation failed: ";
    if (status.func != nullptr) {
        text += status.func;
        text += ": ";
    }
    text += status.err_msg != nullptr ? status.err_msg : "unknown error";
    return text;
}

PyStatus Initialise()
{
    // Leave the host's locale and C streams as they are; UTF-8 mode makes the
    // file-system and stream encodings independent of the environment.
    PyPreConfig preconfig;
    PyPreConfig_InitPythonConfig(&preconfig);
    preconfig.configure_locale = 0;
    preconfig.coerce_c_locale = 0;
    preconfig.utf8_mode = 1;
    // Has to come before the PyConfig strings are set: decoding them would otherwise preinitialise
    // Python with default settings, and UTF-8 mode would come too late.
    PyStatus status = Py_PreInitialize(&preconfig);
    if (PyStatus_Exception(status)) {
        return status;
    }

    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    config.parse_argv = 0;
    config.install_signal_handlers = 0;  // signals stay the host's
    config.configure_c_stdio = 0;
    config.write_bytecode = 0;           // nothing is written into the installation
    status = PyConfig_SetBytesString(&config, &config.home, python_home.c_str());
    if (!PyStatus_Exception(status)) {
        // sys.executable names the installation's interpreter, never one
        // found on PATH.
        status = PyConfig_SetBytesString(&config, &config.program_name, python_program.c_str());
    }
    if (!PyStatus_Exception(status)) {
        status = Py_InitializeFromConfig(&config);
    }
    // Reached on success and failure alike, since the config owns copies of the strings set above.
    PyConfig_Clear(&config);
    return status;
}

}  // namespace

bool PythonRuntime::Start(const std::string& home, std::string& failure)
{
    if (runtime_state == RuntimeState::NotStarted) {
        python_home = home;
        python_program = home + python_paths::kProgramInHome;
        // Assumed failed until the last step succeeds, so each early way out below only has to set
        // its text.
        runtime_state = RuntimeState::Failed;
        // The table of built-in modules can only be extended before the interpreter is
        // initialised.
        if (PyImport_AppendInittab("FlashPythonFramework", &PyInit_FlashPythonFramework) != 0) {
            start_failure = "Python initialisation failed: cannot register FlashPythonFramework";
        } else if (const PyStatus status = Initialise(); PyStatus_Exception(status)) {
            start_failure = StatusText(status);
        } else {
            std::string console_failure;
            if (InstallPythonConsole(console_failure)) {
                runtime_state = RuntimeState::Running;
            } else {
                start_failure = "Python initialisation failed: " + console_failure;
            }
            // Also needed when the console failed, as the interpreter is up by then. Without it
            // this thread would keep the lock and PyGILState_Ensure on another thread would wait
            // forever.
            PyEval_SaveThread();  // the initialising thread gives the lock up
        }
    }
    if (runtime_state == RuntimeState::Failed) {
        failure = start_failure;
        return false;
    }
    return true;
}

PythonGil::PythonGil() : state(PyGILState_Ensure()) {}

PythonGil::~PythonGil()
{
    PyGILState_Release(static_cast<PyGILState_STATE>(state));
}

std::string TakePythonErrorText()
{
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Clears the error and hands over the three references, any of which may be null; they are
    // released at the end.
    PyErr_Fetch(&type, &value, &traceback);

    std::string text;
    // An error set from C may still carry its bare message as the value, which is used directly
    // without building the exception object.
    if (value != nullptr && PyUnicode_Check(value)) {
        AppendPrintableText(value, text);
    } else {
        PyErr_NormalizeException(&type, &value, &traceback);
        PyObject* str = PyObject_Str(value != nullptr ? value : Py_None);
        if (str == nullptr || !AppendPrintableText(str, text)) {
            PyErr_Clear();
            // When the exception cannot be turned into text, for example because its __str__
            // raises, its type name stands in, such as "ValueError".
            text = type != nullptr ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "unknown Python error";
        }
        Py_XDECREF(str);
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Clear();
    return text;
}

void FlushPythonStreams()
{
    for (const char* name : {"stdout", "stderr"}) {
        // Looked up at each call because a script may have replaced the stream or set it to None.
        PyObject* stream = PySys_GetObject(name);  // borrowed
        if (stream == nullptr || stream == Py_None) {
            continue;
        }
        PyObject* result = PyObject_CallMethod(stream, "flush", nullptr);
        if (result == nullptr) {
            // A failed flush is dropped, so that no pending error leaks into the next Python call.
            PyErr_Clear();
        }
        Py_XDECREF(result);
    }
    EndPythonConsoleLines();
}

void PythonRuntime::Halt()
{
    if (runtime_state != RuntimeState::Running) {
        return;
    }
    // Waits for a running script to give the lock up, then keeps it, so other threads stop when
    // they next try to take it.
    PyGILState_Ensure();  // never released
    EndPythonConsoleLines();
}
