#pragma once
// The built-in module FlashPythonFramework that the host offers to the flash
// script: the image descriptor, the server token and the base class through
// which the script reports progress, messages and cancellation.
#include <memory>
#include <string>

#include <boost/python.hpp>

#include "FlashImageObj.h"

// Handed to the script's constructor at every run; carries nothing.
struct FlashPythonServer {
    std::shared_ptr<void> shared_state;
};

class FlashPythonInstance {
public:
    explicit FlashPythonInstance(FlashPythonServer& server) : server(&server) {}
    FlashPythonInstance(const FlashPythonInstance&) = delete;
    FlashPythonInstance& operator=(const FlashPythonInstance&) = delete;
    virtual ~FlashPythonInstance() = default;

    virtual void load_image(boost::python::object images, boost::python::object properties) = 0;
    virtual void exec_command(const std::string& command, boost::python::object properties) = 0;
    virtual void shut_down() = 0;

    // Forwarded to the callbacks of the command that is running.
    void update_progress(const std::string& text, int percent);
    void push_message(const std::string& text, int level);
    bool check_is_cancel_set();

private:
    // Not owned and never read back: the Python server object may be gone.
    FlashPythonServer* server;
};

// What every Python FlashPythonInstance holds, so that Python subclasses can
// override the three operations.
class PyFlashPythonInstance : public FlashPythonInstance,
                              public boost::python::wrapper<FlashPythonInstance> {
public:
    using FlashPythonInstance::FlashPythonInstance;

    void load_image(boost::python::object images, boost::python::object properties) override;
    void exec_command(const std::string& command, boost::python::object properties) override;
    void shut_down() override;
};

// The module's init entry, registered as a built-in before the interpreter
// starts; defined by BOOST_PYTHON_MODULE.
extern "C" PyObject* PyInit_FlashPythonFramework();
