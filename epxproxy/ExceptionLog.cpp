/*
 * Formats a failure's text into one log line, asking the factory whether logging is enabled first,
 * so Instance() is not called while it is off.
 */
#include "ExceptionLog.h"

#include "Logging/Logger.h"

namespace EPXRemoteProxy {

void LogMainException(const char* text) {
    if (Logging::LoggerFactory::IsCurrentInstanceEnabled())
        Logging::LoggerFactory::Instance()->LogFormatted(nullptr, 0, 3, 5, "Exception: %s", text);
}

void LogSessionException(const char* text) {
    if (Logging::LoggerFactory::IsCurrentInstanceEnabled())
        Logging::LoggerFactory::Instance()->LogFormatted(nullptr, 0, 3, 5, "Exception in thread: %s", text);
}

}  // namespace EPXRemoteProxy
