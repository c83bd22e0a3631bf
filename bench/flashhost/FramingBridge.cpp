// Stands in for the Python bridge: a command's {"count": N} makes N progress
// calls "step" with the percents 0 to N-1, through the same callbacks and
// replies as the flash script FlashPython.py of this benchmark.
#include <json/reader.h>
#include <json/value.h>

#include "PythonAbstractionLayer.h"
#include "ScriptCallbacks.h"

namespace {

bool ReportSteps(const std::string& properties)
{
    Json::Value props;
    if (!Json::Reader().parse(properties, props, false) || !props.isObject()) {
        return false;
    }
    const int count = props["count"].asInt();
    for (int number = 0; number < count; ++number) {
        call_progress_callback("step", number);
    }
    return true;
}

}  // namespace

bool PythonAbstractionLayer::LoadImages(const std::vector<FlashImageObj>&, const std::string& properties)
{
    return ReportSteps(properties);
}

bool PythonAbstractionLayer::PerformOperation(const std::string&, const std::string& properties)
{
    return ReportSteps(properties);
}
