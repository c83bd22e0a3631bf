#include "PythonText.h"

#include <boost/python/handle.hpp>

boost::python::object PythonText(const std::string& text)
{
    PyObject* str = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
    return boost::python::object(boost::python::handle<>(str));  // a null result raises error_already_set
}
