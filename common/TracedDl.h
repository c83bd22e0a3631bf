// The four dynamic-loader calls, each logged through the logging library
// before and after the loader call (null context, tag 28), so that the log
// shows every open, lookup, close and error query with its result.
#pragma once

constexpr int DynamicLibraryLogTag = 28;

// A flags value of 0 opens with lazy binding; the log shows the flags as given.
void* TracedDlopen(const char* path, int flags);
void* TracedDlsym(void* handle, const char* name);
// A null handle returns 0 at once: no loader call, no log line.
int TracedDlclose(void* handle);
const char* TracedDlerror();
