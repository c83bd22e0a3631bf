/*
 * Records runtime calls and picks their results, driven by environment variables. EnterCall first
 * appends the call as a JSON line to the file named by YV_XPCOM_EVENTS, then looks the call up in
 * YV_XPCOM_FAIL, and takes the code from YV_XPCOM_SUCCESS when no failure is set for it. The
 * variables are read again on every use, so a change applies from the next call on. With none of
 * them set, nothing is recorded and the result is NS_OK.
 */
#include "yv_xpcom/Standin.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace yv_xpcom::standin {
namespace {

constexpr uint32_t kDefaultFailure = 0x80004005u;

void AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        // The unsigned cast keeps bytes from 0x80 up out of the control-character branch: as a
        // signed char, 0xC3 would be -61 and count as below 0x20. Such bytes are copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out.append(escaped);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// On Linux the main thread's id equals the process id.
bool OnMainThread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

void AppendLine(const std::string& path, const std::string& line) {
    // One write per line on an O_APPEND descriptor keeps lines whole when
    // several threads record at once; the lock keeps them in call order.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // A file that cannot be opened loses the event silently; the recorded call itself goes on.
    if (fd < 0) return;
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // After a short write the loop continues with the bytes that are left.
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}

// Parses "<call>[:<result>]"; false for an entry that names no call or
// gives a result that is not a failure.
bool ParseFailureEntry(std::string_view entry, std::string_view& call, nsresult& result) {
    const size_t colon = entry.find(':');
    // Without a colon the count is npos, so the whole entry becomes the call name.
    call = entry.substr(0, colon);
    if (call.empty()) return false;
    if (colon == std::string_view::npos) {
        result = static_cast<nsresult>(kDefaultFailure);
        return true;
    }
    const std::string code(entry.substr(colon + 1));
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(code.c_str(), &end, 0);
    // The range admits both spellings of a 32-bit code: -1 and 0xffffffff end up as the same
    // result. An empty code, trailing characters or overflow reject the entry.
    if (code.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > UINT32_MAX) {
        return false;
    }
    result = static_cast<nsresult>(static_cast<uint32_t>(value));
    return NS_FAILED(result);
}

}  // namespace

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool SettingOn(const char* name) {
    const char* value = std::getenv(name);
    // Any value but "0" counts as on, even an empty one; only an unset variable or "0" is off.
    return value && std::string_view(value) != "0";
}

void RecordEvent(std::string_view event, const std::vector<EventField>& fields) {
    const std::string path = Setting("YV_XPCOM_EVENTS");
    if (path.empty()) return;
    std::string line = "{\"event\":";
    AppendJsonString(line, event);
    line.append(",\"main\":").append(OnMainThread() ? "true" : "false");
    for (const auto& [key, value] : fields) {
        line.push_back(',');
        AppendJsonString(line, key);
        line.push_back(':');
        AppendJsonString(line, value);
    }
    line.append("}\n");
    AppendLine(path, line);
}

nsresult InjectedFailure(std::string_view call) {
    const std::string setting = Setting("YV_XPCOM_FAIL");
    std::string_view rest(setting);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        // The rest moves on before the entry is parsed, so a rejected entry cannot stall the loop.
        // From "GetPort:0x80070057,Run:-1" the first pass leaves "Run:-1".
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        std::string_view named;
        nsresult result = NS_OK;
        if (!ParseFailureEntry(entry, named, result)) {
            std::fprintf(stderr, "yv_xpcom: ignoring the YV_XPCOM_FAIL entry \"%.*s\"\n",
                         static_cast<int>(entry.size()), entry.data());
            continue;
        }
        // Names must match in full, and the first valid entry for the call wins.
        if (named == call) return result;
    }
    return NS_OK;
}

nsresult SuccessResult() {
    const std::string setting = Setting("YV_XPCOM_SUCCESS");
    if (setting.empty()) return NS_OK;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(setting.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || value < 0 || value > INT32_MAX) return NS_OK;
    return static_cast<nsresult>(value);
}

nsresult EnterCall(std::string_view call, const std::vector<EventField>& fields) {
    // Recorded before the result is chosen, so calls that are made to fail appear in the log too.
    RecordEvent(call, fields);
    const nsresult failure = InjectedFailure(call);
    return failure != NS_OK ? failure : SuccessResult();
}

}  // namespace yv_xpcom::standin
