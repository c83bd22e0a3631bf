/*
 * Forwards dynamic-loader calls and writes a log line on either side of each. A wrapper logs its
 * arguments through LogDl, calls the loader, logs the same text with the result and returns that
 * result unchanged.
 */
#include "TracedDl.h"

#include <dlfcn.h>

#include "Logging/Logger.h"

namespace {

constexpr int kLogLevel = 3;
constexpr int kBefore = 2;
constexpr int kAfter = 3;

template <typename... Args>
void LogDl(int when, const char* format, Args... args) {
    // Asked again for every line, so switching the log during a call can leave only one of its two
    // lines.
    if (!Logging::LoggerFactory::IsCurrentInstanceEnabled()) return;
    Logging::LoggerFactory::Instance()->LogFormatted(nullptr, DynamicLibraryLogTag, kLogLevel, when,
                                                     format, args...);
}

// A null text is shown as "(null)" and never reaches the formatter.
const char* Shown(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace

void* TracedDlopen(const char* path, int flags) {
    LogDl(kBefore, "dlopen( \"%s\", %d )", Shown(path), flags);
    void* handle = ::dlopen(path, flags == 0 ? RTLD_LAZY : flags);
    LogDl(kAfter, "dlopen( \"%s\", %d ) = %p", Shown(path), flags, handle);
    return handle;
}

void* TracedDlsym(void* handle, const char* name) {
    LogDl(kBefore, "dlsym( %p, \"%s\" )", handle, Shown(name));
    void* address = ::dlsym(handle, name);
    LogDl(kAfter, "dlsym( %p, \"%s\" ) = %p", handle, Shown(name), address);
    return address;
}

int TracedDlclose(void* handle) {
    if (handle == nullptr) return 0;
    LogDl(kBefore, "dlclose( %p )", handle);
    int result = ::dlclose(handle);
    LogDl(kAfter, "dlclose( %p ) = %d", handle, result);
    return result;
}

const char* TracedDlerror() {
    LogDl(kBefore, "dlerror()");
    // The loader clears its pending error as it reports it, so it is called once and that one text
    // is both logged and returned.
    const char* text = ::dlerror();
    LogDl(kAfter, "dlerror() = %s", Shown(text));
    return text;
}
