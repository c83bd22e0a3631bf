/*
 * Replaces the interpreter's stdout and stderr with Python objects whose write methods are C
 * functions of the host. InstallPythonConsole binds each function to one of two ConsoleLines
 * through a capsule, then runs a short Python source that builds the stream objects around them.
 * From then on a print goes from Write or WriteBytes into ConsoleLines, which passes output to the
 * host's console functions. EndPythonConsoleLines finishes what is left without a newline.
 */
#include "PythonConsole.h"

#include <Python.h>

#include <string_view>
#include <thread>

#include "ClientLog.h"
#include "ConsoleLines.h"
#include "PythonRuntime.h"
#include "PythonText.h"

namespace {

// Text and bytes writes of one stream share the same object, so both feed the same lines. Static
// storage keeps them valid for the capsules, which hold bare pointers.
ConsoleLines script_stdout(&console_write);
ConsoleLines script_stderr(&console_write_error);

// Capsules are created and opened with this same name; PyCapsule_GetPointer fails when the names
// differ.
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
    // The thread id keeps the partial lines of different script threads apart.
    LinesOf(capsule)->write(std::this_thread::get_id(), bytes);
    // Counts characters, not encoded bytes, as Python's text streams do: writing "é" returns 1.
    return PyLong_FromSsize_t(PyUnicode_GET_LENGTH(text));
}

// write(data) of a stream's `buffer`: any bytes-like object, written as it
// is; the number of bytes taken.
PyObject* WriteBytes(PyObject* capsule, PyObject* data)
{
    Py_buffer view;
    if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) != 0) {
        return nullptr;
    }
    LinesOf(capsule)->write(std::this_thread::get_id(),
                            std::string_view(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len)));
    // Read before the release, after which the view must no longer be used.
    const Py_ssize_t length = view.len;
    PyBuffer_Release(&view);
    return PyLong_FromSsize_t(length);
}

// Function objects keep a pointer to their PyMethodDef, so these must outlive every stream and
// cannot be locals.
PyMethodDef write_method = {"write", &Write, METH_O, nullptr};
PyMethodDef write_bytes_method = {"write", &WriteBytes, METH_O, nullptr};

// The class of both streams, and of their `buffer` for bytes; `write` is the
// host's function itself, so a print costs no Python-level call.
constexpr const char kConsoleSource[] =
    "import io, os, sys\n"
    "class HostConsoleBytes:\n"
    "    def __init__(self, write):\n"
    "        self.write = write\n"
    "    def writable(self):\n"
    "        return True\n"
    "    def flush(self):\n"
    "        pass\n"
    "class HostConsole(io.TextIOBase):\n"
    "    encoding = 'utf-8'\n"
    "    errors = 'surrogateescape'\n"
    "    def __init__(self, name, fd, write, write_bytes):\n"
    "        self._name = name\n"
    "        self._fd = fd\n"
    "        self.write = write\n"
    "        self.buffer = HostConsoleBytes(write_bytes)\n"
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
    "sys.stdout = sys.__stdout__ = HostConsole('<stdout>', 1, stdout_write, stdout_write_bytes)\n"
    "sys.stderr = sys.__stderr__ = HostConsole('<stderr>', 2, stderr_write, stderr_write_bytes)\n";

// A new reference to a write function bound to `lines`, or null with the
// error set.
PyObject* WriteFunction(PyMethodDef& method, ConsoleLines& lines)
{
    // No destructor is given because the capsule does not own the ConsoleLines.
    PyObject* capsule = PyCapsule_New(&lines, kCapsuleName, nullptr);
    if (capsule == nullptr) {
        return nullptr;
    }
    PyObject* function = PyCFunction_New(&method, capsule);
    // The function holds its own reference to the capsule, as the first argument of each call. If
    // its creation failed, this frees the capsule.
    Py_DECREF(capsule);
    return function;
}

// Takes over the reference to value. A null value counts as failure with the Python error already
// set, so the result of WriteFunction can be passed in unchecked.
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
    // The chain stops at the first failure and leaves its Python error set for the text below. The
    // builtins are supplied explicitly because the source needs them for its imports and classes.
    bool installed = globals != nullptr && PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) == 0 &&
                     SetItem(globals, "stdout_write", WriteFunction(write_method, script_stdout)) &&
                     SetItem(globals, "stdout_write_bytes", WriteFunction(write_bytes_method, script_stdout)) &&
                     SetItem(globals, "stderr_write", WriteFunction(write_method, script_stderr)) &&
                     SetItem(globals, "stderr_write_bytes", WriteFunction(write_bytes_method, script_stderr));
    if (installed) {
        PyObject* result = PyRun_String(kConsoleSource, Py_file_input, globals, globals);
        installed = result != nullptr;
        Py_XDECREF(result);
    }
    // The stream classes' methods keep the dictionary alive for as long as they need it.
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
