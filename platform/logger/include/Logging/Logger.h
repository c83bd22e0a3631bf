// Logging library: the gate, the current logger and its configurator.
//
// Logging is off unless the environment switches it on:
//   YV_LOGGER_FILE           append every line to this file (switches logging on)
//   YV_LOGGER_ENABLE         non-zero switches logging on (to standard error when
//                            no file is named); 0 keeps it off even with a file
//   YV_LOGGER_TRACE_PARAMS   non-zero: call texts show arguments and results
// Each call writes one whole line:
//   ctx=<context> tag=<tag> a=<a> b=<b> | <text>
// where <context> is the context's name, or "-" for a null context.
// The library never writes to standard output.
#pragma once

#include <cstdint>

namespace Logging {

// Identifies the component a line comes from.
class ILoggerContext {
public:
    virtual ~ILoggerContext();
    virtual const char* GetName() const = 0;
};

class ILogger {
public:
    virtual ~ILogger();
    // printf-style; a null %s argument is written as "(null)".
    virtual void LogFormatted(const ILoggerContext* context, int32_t tag, int32_t a, int32_t b,
                              const char* format, ...) __attribute__((format(printf, 6, 7))) = 0;
    // The text is written as it is: percent signs are plain characters.
    virtual void LogText(const ILoggerContext* context, int32_t tag, int32_t a, int32_t b,
                         const char* text) = 0;
};

class ILoggerConfigurator {
public:
    virtual ~ILoggerConfigurator();
    virtual bool AreParametersTraced() const = 0;
};

struct LoggerFactory {
    static bool IsCurrentInstanceEnabled();
    static ILogger* Instance();                       // never null
    static ILoggerConfigurator* LoggerConfigurator();  // never null
};

}  // namespace Logging

// Run-time switches, for tests and for hosts that steer logging themselves.
// C linkage so that a component can find them with dlsym(RTLD_DEFAULT, ...).
extern "C" {
void yv_logger_set_enabled(int on);
void yv_logger_set_params_traced(int on);
// Every finished line (without its newline) is also handed to the observer,
// after it has been written. Null removes the observer.
typedef void (*yv_logger_observer)(void* user, const char* line);
void yv_logger_set_observer(yv_logger_observer observer, void* user);
}
