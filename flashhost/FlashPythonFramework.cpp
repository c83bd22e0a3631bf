#include "FlashPythonFramework.h"

#include <functional>
#include <new>
#include <string>

#include "ClientLog.h"
#include "PythonText.h"
#include "ScriptCallbacks.h"

namespace bp = boost::python;

namespace {

// Calls one of the command's callbacks. Only the failure of a callback that no
// command has bound yet is handled here; everything else reaches the script
// as a Python exception carrying the same text.
template <typename Call>
auto CallUnlessUnbound(Call call) -> decltype(call())
{
    try {
        return call();
    } catch (const std::bad_function_call& e) {
        console_write(std::string(e.what()) + "\n");
        return decltype(call())();
    }
}

bp::object ImagePath(const FlashImageObj& image)
{
    return PythonText(image.path);
}

// The text of a report as the script passes it: a str (surrogate escapes
// turned back into the bytes they stand for, so texts that came from the host
// go back unchanged) or bytes.
struct ScriptText {
    std::string bytes;
};

void* ScriptTextConvertible(PyObject* object)
{
    return PyUnicode_Check(object) || PyBytes_Check(object) ? object : nullptr;
}

void ScriptTextConstruct(PyObject* object, bp::converter::rvalue_from_python_stage1_data* data)
{
    void* storage = reinterpret_cast<bp::converter::rvalue_from_python_storage<ScriptText>*>(data)->storage.bytes;
    std::string bytes;
    if (PyBytes_Check(object)) {
        bytes.assign(PyBytes_AS_STRING(object), static_cast<std::size_t>(PyBytes_GET_SIZE(object)));
    } else if (!AppendHostText(object, bytes)) {
        bp::throw_error_already_set();
    }
    data->convertible = new (storage) ScriptText{std::move(bytes)};
}

void UpdateProgress(FlashPythonInstance& instance, const ScriptText& text, int percent)
{
    instance.update_progress(text.bytes, percent);
}

void PushMessage(FlashPythonInstance& instance, const ScriptText& text, int level)
{
    instance.push_message(text.bytes, level);
}

}  // namespace

void FlashPythonInstance::update_progress(const std::string& text, int percent)
{
    CallUnlessUnbound([&] { call_progress_callback(text, percent); });
}

void FlashPythonInstance::push_message(const std::string& text, int level)
{
    CallUnlessUnbound([&] { call_message_callback(text, level); });
}

bool FlashPythonInstance::check_is_cancel_set()
{
    return CallUnlessUnbound([] { return call_cancel_check_callback(); });
}

void PyFlashPythonInstance::load_image(bp::object images, bp::object properties)
{
    get_override("load_image")(images, properties);
}

void PyFlashPythonInstance::exec_command(const std::string& command, bp::object properties)
{
    get_override("exec_command")(PythonText(command), properties);
}

void PyFlashPythonInstance::shut_down()
{
    get_override("shut_down")();
}

BOOST_PYTHON_MODULE(FlashPythonFramework)
{
    bp::converter::registry::push_back(&ScriptTextConvertible, &ScriptTextConstruct, bp::type_id<ScriptText>());

    bp::class_<FlashImageObj>("FlashImageObj")
        .add_property("path", &ImagePath)
        .add_property("order", bp::make_getter(&FlashImageObj::order,
                                               bp::return_value_policy<bp::return_by_value>()));

    bp::class_<FlashPythonServer>("FlashPythonServer");

    // load_image, exec_command and shut_down are left to the script's
    // subclass: the bare class has no such attributes.
    bp::class_<PyFlashPythonInstance, boost::noncopyable>("FlashPythonInstance",
                                                          bp::init<FlashPythonServer&>())
        .def("update_progress", &UpdateProgress)
        .def("push_message", &PushMessage)
        .def("check_is_cancel_set", &FlashPythonInstance::check_is_cancel_set);
}
