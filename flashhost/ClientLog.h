// The log of flashhost: "[CLIENT] " plus a text, to standard output when
// YV_DV_ENABLE_LOGGING holds a non-zero integer and appended to the file
// named by PYTHON_SUBPROCESS_LOG_FILE_PATH when that variable is set; and the
// host's other console output.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

// Guards each console line and the client's write queue. Innermost lock of
// the process: nothing is locked and nothing is logged while it is held.
extern std::mutex output_mutex;

// One log line without its newline: `text` followed by `more` (two parts, so
// that a large body is not copied to be logged, nor at all while both sinks
// are off). Never call it while holding output_mutex.
void client_log(std::string_view text, std::string_view more = {});

// Writes `text` (whole lines) to standard output, or standard error, in one
// piece under output_mutex, so no other console line of the host or of a
// script lands inside it. A console that cannot be written is dropped
// quietly. Never call them while holding output_mutex.
void console_write(std::string_view text);
void console_write_error(std::string_view text);
// Hands what the console streams hold to the system.
void console_flush();
