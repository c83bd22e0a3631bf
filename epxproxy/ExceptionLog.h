// The two log lines of a failure that ends main or a session (null context,
// tag 0, the values 3 and 5), written only while the logging gate is open.
#pragma once

namespace EPXRemoteProxy {

void LogMainException(const char* text);     // "Exception: %s"
void LogSessionException(const char* text);  // "Exception in thread: %s"

}  // namespace EPXRemoteProxy
