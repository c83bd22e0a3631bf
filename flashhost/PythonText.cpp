/*
 * Moves text between byte strings and Python str through UTF-8 with surrogateescape. The printable
 * variant tries the strict route first and encodes again with backslashreplace only when that
 * fails.
 */
#include "PythonText.h"

#include <boost/python/handle.hpp>

boost::python::object PythonText(const std::string& text)
{
    PyObject* str = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
    return boost::python::object(boost::python::handle<>(str));  // a null result raises error_already_set
}

bool AppendHostText(PyObject* text, std::string& out)
{
    PyObject* bytes = PyUnicode_AsEncodedString(text, "utf-8", "surrogateescape");
    if (bytes == nullptr)
        return false;
    out.append(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return true;
}

bool AppendPrintableText(PyObject* text, std::string& out)
{
    if (AppendHostText(text, out))
        return true;
    // The failed attempt left its exception set but nothing in `out`, so the second encoding
    // starts with no error pending.
    PyErr_Clear();
    PyObject* bytes = PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace");
    if (bytes == nullptr) {
        PyErr_Clear();
        return false;
    }
    out.append(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return true;
}
