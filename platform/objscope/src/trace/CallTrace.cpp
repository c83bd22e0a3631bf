/*
 * Holds one trace file for the process and appends a flushed line to it for each write. The sink
 * is built on first use and reads the environment then; a later path set through the C entry point
 * replaces that file. Opening, closing and writing share one mutex.
 */
#include "trace/CallTrace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "kvx/kvx.h"

namespace objscope {
namespace trace {

namespace {

// The trace sink: the process-wide file that the trace setting names.
class TraceSink {
 public:
  TraceSink() {
    const char* path = std::getenv("OBJSCOPE_TRACE");
    if (path && *path) open(path);
  }
  ~TraceSink() { close(); }
  void open(const char* path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    close_locked();
    if (path && *path) m_file = std::fopen(path, "a");
  }
  void close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    close_locked();
  }
  bool enabled() const { return m_file != nullptr; }
  void write(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The file can be closed between a caller's check of enabled() and this call, so it is tested
    // again under the lock.
    if (!m_file) return;
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
  }

 private:
  // The caller must hold m_mutex. std::mutex is not recursive, so open() calls this and not
  // close(), which would lock a second time.
  void close_locked() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
  }
  std::mutex m_mutex;
  std::FILE* m_file = nullptr;
};

TraceSink& sink() {
  static TraceSink instance;
  return instance;
}

}  // namespace

bool enabled() { return sink().enabled(); }
void write_line(const std::string& line) { sink().write(line); }

void append_hex(std::string& out, std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  out += text;
}

void append_pointer(std::string& out, const void* pointer) {
  if (!pointer) {
    out += "(null)";
    return;
  }
  out += "ptr";  // addresses differ between runs; the trace stays comparable
}

}  // namespace trace
}  // namespace objscope

extern "C" void objscope_set_trace_file(const char* path) { objscope::trace::sink().open(path); }
