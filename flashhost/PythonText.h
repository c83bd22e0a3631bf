#pragma once
// Host texts handed to Python as str. Bytes that are not UTF-8 survive as
// surrogate escapes (the file-system convention), and embedded zero bytes
// keep the full length.
#include <string>

#include <boost/python/object.hpp>

boost::python::object PythonText(const std::string& text);
