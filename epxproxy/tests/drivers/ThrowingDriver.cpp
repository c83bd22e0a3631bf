// A target driver whose EPX_PROCESS_MCL_COMMAND throws C++ exceptions of
// types defined in this library, for the end-to-end tests of a session that
// fails inside its driver.
//
//   "derived"   a std::runtime_error subclass with its own what() and an
//               out-of-line destructor: both live in this library's code
//   "class"     a class type that is no std::exception (its destructor is
//               this library's code too)
//   "standard"  a std::runtime_error, a type of the C++ runtime
//   anything else: returns 7
//
// The exception objects can only be destroyed safely while this library is
// still mapped. Nothing in it keeps it loaded after its last dlclose.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "EpxDriver.h"

namespace {

class DriverError : public std::runtime_error {
public:
    explicit DriverError(const std::string& command);
    ~DriverError() override;
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

DriverError::DriverError(const std::string& command)
    : std::runtime_error(command), text_("driver refused \"" + command + "\"") {}

DriverError::~DriverError() { text_.assign(text_.size(), '\0'); }

struct DriverFault {
    explicit DriverFault(const char* why) : why(why) {}
    ~DriverFault();
    std::string why;
};

DriverFault::~DriverFault() { why.clear(); }

}  // namespace

extern "C" {

EPX_PROCESS_MCL_COMMAND_FN EPX_PROCESS_MCL_COMMAND;

int32_t EPX_PROCESS_MCL_COMMAND(const char* command) {
    const std::string word = command != nullptr ? command : "";
    if (word == "derived") throw DriverError(word);
    if (word == "class") throw DriverFault("a fault of the driver's own type");
    if (word == "standard") throw std::runtime_error("a standard error from the driver");
    return 7;
}

}  // extern "C"
