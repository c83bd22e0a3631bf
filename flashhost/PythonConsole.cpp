#include "PythonConsole.h"

#include <Python.h>

#include <thread>

#include "ClientLog.h"
#include "ConsoleLines.h"
#include "PythonRuntime.h"
#include "PythonText.h"

namespace {

ConsoleLines script_stdout(&console_write);
ConsoleLines script_stderr(&console_write_error);

constexpr const char kCapsuleName[] = "flashhost.console";

ConsoleLines* LinesOf(PyObject* capsule)
{
    return static_cast<ConsoleLines*>(PyCapsule_GetPointer(capsule, kCapsuleName));
}

// write(text) of a console stream: the number of characters taken.
PyObject* Write(PyObject* capsule, PyObject* text)
{
    if (!PyUnicode_Check(text)) {
        PyErr_Format(PyExc_TypeError, "write() argument must be str, not %s", Py_TYPE(text)->tp_name);
        return nullptr;
    }
    std::string bytes;
    if (!AppendPrintableText(text, bytes)) {
        return PyErr_NoMemory();
    }
    LinesOf(capsule)->write(std::this_thread::get_id(), bytes);
    return PyLong_FromSsize_t(PyUnicode_GET_LENGTH(text));
}

PyMethodDef write_method = {"write", &Write, METH_O, nullptr};

// The class of both streams; `write` is the host's function itself, so a
// print costs no Python-level call.
constexpr const char kConsoleSource[] =
    "import io, os, sys\n"
    "class HostConsole(io.TextIOBase):\n"
    "    encoding = 'utf-8'\n"
    "    errors = 'surrogateescape'\n"
    "    def __init__(self, name, fd, write):\n"
    "        self._name = name\n"
    "        self._fd = fd\n"
    "        self.write = write\n"
    "    @property\n"
    "    def name(self):\n"
    "        return self._name\n"
    "    def writable(self):\n"
    "        return True\n"
    "    def fileno(self):\n"
    "        return self._fd\n"
    "    def isatty(self):\n"
    "        return os.isatty(self._fd)\n"
    "    def flush(self):\n"
    "        pass\n"
    "sys.stdout = sys.__stdout__ = HostConsole('<stdout>', 1, stdout_write)\n"
    "sys.stderr = sys.__stderr__ = HostConsole('<stderr>', 2, stderr_write)\n";

// A new reference to write() bound to `lines`, or null with the error set.
PyObject* WriteFunction(ConsoleLines& lines)
{
    PyObject* capsule = PyCapsule_New(&lines, kCapsuleName, nullptr);
    if (capsule == nullptr) {
        return nullptr;
    }
    PyObject* function = PyCFunction_New(&write_method, capsule);
    Py_DECREF(capsule);
    return function;
}

bool SetItem(PyObject* dict, const char* key, PyObject* value)
{
    if (value == nullptr) {
        return false;
    }
    const bool set = PyDict_SetItemString(dict, key, value) == 0;
    Py_DECREF(value);
    return set;
}

}  // namespace

bool InstallPythonConsole(std::string& failure)
{
    PyObject* globals = PyDict_New();
    bool installed = globals != nullptr && PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) == 0 &&
                     SetItem(globals, "stdout_write", WriteFunction(script_stdout)) &&
                     SetItem(globals, "stderr_write", WriteFunction(script_stderr));
    if (installed) {
        PyObject* result = PyRun_String(kConsoleSource, Py_file_input, globals, globals);
        installed = result != nullptr;
        Py_XDECREF(result);
    }
    Py_XDECREF(globals);
    if (!installed) {
        failure = "console streams: " + TakePythonErrorText();
    }
    return installed;
}

void EndPythonConsoleLines()
{
    script_stdout.end_lines();
    script_stderr.end_lines();
}
