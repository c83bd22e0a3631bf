// Stands in for the Python bridge until the embedded interpreter is built in:
// every script command fails with an "error" reply saying so.
#include "PythonAbstractionLayer.h"

#include <stdexcept>

namespace {

[[noreturn]] void refuse()
{
    throw std::runtime_error("The embedded Python interpreter is not part of this build. ");
}

}  // namespace

bool PythonAbstractionLayer::LoadImages(const std::vector<FlashImageObj>&, const std::string&)
{
    refuse();
}

bool PythonAbstractionLayer::PerformOperation(const std::string&, const std::string&)
{
    refuse();
}
