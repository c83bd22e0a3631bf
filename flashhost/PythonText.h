#pragma once
// Texts between the host and Python. Host texts go to Python as str: bytes
// that are not UTF-8 survive as surrogate escapes (the file-system
// convention), and embedded zero bytes keep the full length. A str comes back
// by the same convention, so such bytes return unchanged.
#include <string>

#include <boost/python/object.hpp>

boost::python::object PythonText(const std::string& text);

// Appends the UTF-8 bytes of the str `text`, surrogate escapes turned back
// into their bytes. False, with the Python error set, for a str that holds
// other surrogates.
bool AppendHostText(PyObject* text, std::string& out);

// The same for console text: other surrogates become backslash escapes, so
// it fails only when no bytes can be had at all (no Python error is left).
bool AppendPrintableText(PyObject* text, std::string& out);
