/*
 * Builds one text line per logging call and hands it first to the sink, then to the observer. Both
 * logging methods meet in Emit, while the factory functions and the C switches reach the same
 * object through TheLogger. The enabled flag is only reported to callers: a line logged while it
 * is off is still written.
 */
#include "Logging/Logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "LineSink.h"
#include "SafeFormat.h"

namespace Logging {

ILoggerContext::~ILoggerContext() = default;
ILogger::~ILogger() = default;
ILoggerConfigurator::~ILoggerConfigurator() = default;

namespace {

// Unset, empty and non-numeric values give the fallback. Otherwise the leading decimal number
// decides: "0" is false, "2x" is true, and "yes" gives the fallback.
bool EnvFlag(const char* name, bool fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    char* end = nullptr;
    long n = std::strtol(value, &end, 10);
    if (end == value) return fallback;
    return n != 0;
}

// The process's one logger: settings read from the environment when it is
// first used, switches kept in atomics so that they can flip mid-call.
class StandInLogger final : public ILogger, public ILoggerConfigurator {
public:
    StandInLogger() {
        const char* file = std::getenv("YV_LOGGER_FILE");
        const std::string path = file != nullptr ? file : "";
        enabled_ = EnvFlag("YV_LOGGER_ENABLE", !path.empty());
        traced_ = EnvFlag("YV_LOGGER_TRACE_PARAMS", false);
        sink_ = std::make_unique<LineSink>(path);
    }

    void LogFormatted(const ILoggerContext* context, int32_t tag, int32_t a, int32_t b,
                      const char* format, ...) override {
        va_list args;
        va_start(args, format);
        std::string text = SafeFormat(format, args);
        va_end(args);
        Emit(context, tag, a, b, text.c_str());
    }

    void LogText(const ILoggerContext* context, int32_t tag, int32_t a, int32_t b,
                 const char* text) override {
        Emit(context, tag, a, b, text != nullptr ? text : "(null)");
    }

    bool AreParametersTraced() const override { return traced_.load(); }

    bool Enabled() const { return enabled_.load(); }
    void SetEnabled(bool on) { enabled_.store(on); }
    void SetTraced(bool on) { traced_.store(on); }

    void SetObserver(yv_logger_observer observer, void* user) {
        std::lock_guard<std::mutex> lock(observer_mutex_);
        observer_ = observer;
        observer_user_ = user;
    }

private:
    void Emit(const ILoggerContext* context, int32_t tag, int32_t a, int32_t b, const char* text) {
        const char* name = context != nullptr ? context->GetName() : nullptr;
        std::string line = "ctx=";
        // A missing context and a context without a name stay distinct: the first gives "ctx=-",
        // the second "ctx=(null)".
        line += context == nullptr ? "-" : (name != nullptr ? name : "(null)");
        line += " tag=" + std::to_string(tag) + " a=" + std::to_string(a) +
                " b=" + std::to_string(b) + " | ";
        line += text;
        sink_->Write(line);
        // Writing and observing take separate locks, so lines from two threads may reach the
        // observer in another order than the sink. The observer runs with this mutex held, so it
        // must not log or call yv_logger_set_observer itself: either would lock the mutex again on
        // the same thread.
        std::lock_guard<std::mutex> lock(observer_mutex_);
        if (observer_ != nullptr) observer_(observer_user_, line.c_str());
    }

    std::atomic<bool> enabled_{false};
    std::atomic<bool> traced_{false};
    std::unique_ptr<LineSink> sink_;
    std::mutex observer_mutex_;
    yv_logger_observer observer_ = nullptr;
    void* observer_user_ = nullptr;
};

// Built on the first call, which C++ makes thread-safe for a local static. Environment variables
// must be set before that call, and even a yv_ switch counts as one.
StandInLogger& TheLogger() {
    static StandInLogger logger;
    return logger;
}

}  // namespace

bool LoggerFactory::IsCurrentInstanceEnabled() { return TheLogger().Enabled(); }
ILogger* LoggerFactory::Instance() { return &TheLogger(); }
ILoggerConfigurator* LoggerFactory::LoggerConfigurator() { return &TheLogger(); }

}  // namespace Logging

extern "C" void yv_logger_set_enabled(int on) { Logging::TheLogger().SetEnabled(on != 0); }
extern "C" void yv_logger_set_params_traced(int on) { Logging::TheLogger().SetTraced(on != 0); }
extern "C" void yv_logger_set_observer(yv_logger_observer observer, void* user) {
    Logging::TheLogger().SetObserver(observer, user);
}
