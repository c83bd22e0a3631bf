/*
 * Builds prefixed log lines and sends them to the console, a file, both or neither, as two
 * environment variables decide. The variables are read once at start-up, so later changes to them
 * have no effect. Console output, logged or not, passes through write_whole and its lock.
 */
#include "ClientLog.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>

#include "LogLevel.h"

namespace {

// Read during static initialisation, before main runs.
const int32_t console_log_level = parse_console_log_level(std::getenv("YV_DV_ENABLE_LOGGING"));
const char* const log_file_variable = std::getenv("PYTHON_SUBPROCESS_LOG_FILE_PATH");
const bool log_file_enabled = log_file_variable != nullptr;
const std::string log_file_path = log_file_variable ? log_file_variable : "";
constexpr std::string_view log_prefix = "[CLIENT] ";

}  // namespace

std::mutex output_mutex;

// Accepts an optional sign followed by digits only; anything else gives 0, which means off. "+5"
// gives 5 and "-1" gives -1, which turns logging on, while "12a" and " 5" give 0.
int32_t parse_console_log_level(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p == '\0')
        return 0;
    int64_t value = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        value = value * 10 + (*p - '0');
        // Stops long input before value can overflow. One above the maximum is let through for
        // "-2147483648"; without a sign, 2147483648 is refused further down.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return 0;
    return int32_t(value);
}

void client_log(std::string_view text, std::string_view more)
{
    if (console_log_level == 0 && !log_file_enabled)
        return;
    std::string line;
    line.reserve(log_prefix.size() + text.size() + more.size() + 1);
    line.append(log_prefix).append(text).append(more).append(1, '\n');
    if (console_log_level != 0)
        console_write(line);
    if (log_file_enabled) {
        try {
            // Opened for each line in append mode, so earlier content is kept. A file that cannot
            // be opened is skipped without a message.
            std::ofstream file(log_file_path, std::ios::app | std::ios::binary);
            if (file) {
                file.write(line.data(), std::streamsize(line.size()));
                file.flush();
            }
        } catch (const std::exception& e) {
            console_write(std::string(e.what()) + "\n");
        }
    }
}

namespace {

void write_whole(std::ostream& stream, std::string_view text)
{
    std::lock_guard<std::mutex> lock(output_mutex);
    // A stream that has failed ignores further writes and, by default, throws nothing.
    stream.write(text.data(), std::streamsize(text.size()));
}

}  // namespace

void console_write(std::string_view text)
{
    write_whole(std::cout, text);
}

void console_write_error(std::string_view text)
{
    write_whole(std::cerr, text);
}

void console_flush()
{
    std::lock_guard<std::mutex> lock(output_mutex);
    std::cout.flush();
    std::cerr.flush();
}
