// The optional call trace: one line per API call, "<namespace>::<class>::
// <operation>(<arguments>)", appended to the file that OBJSCOPE_TRACE names
// (or objscope_set_trace_file sets).  Off unless a file is named.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace objscope {
namespace trace {

bool enabled();
void write_line(const std::string& line);

inline void append(std::string& out, const char* text) {
  if (!text) {
    out += "(null)";
    return;
  }
  out += '"';
  out += text;
  out += '"';
}
inline void append(std::string& out, char* text) { append(out, static_cast<const char*>(text)); }
inline void append(std::string& out, const std::string& text) { append(out, text.c_str()); }
inline void append(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void append(std::string& out, std::nullptr_t) { out += "(null)"; }
void append_hex(std::string& out, std::uint64_t value);
void append_pointer(std::string& out, const void* pointer);

template <class T>
void append(std::string& out, const T& value) {
  if constexpr (std::is_pointer_v<T>) {
    append_pointer(out, static_cast<const void*>(value));
  } else if constexpr (std::is_integral_v<T> && sizeof(T) == 8 && std::is_unsigned_v<T>) {
    append_hex(out, value);  // handles and 64-bit addresses
  } else {
    out += std::to_string(value);
  }
}

// Tracer(generation, class, operation)(arguments...) writes one line when
// the trace is on; the arguments are only formatted then.  An empty class
// names a free function.
class Tracer {
 public:
  Tracer(const char* generation, const char* class_name, const char* operation)
      : m_generation(generation), m_class(class_name), m_operation(operation) {}
  // Inline where it is called: every API call asks whether the trace is on.
  template <class... Args>
  void operator()(const Args&... args) const {
    if (enabled()) write(args...);
  }

 private:
  template <class... Args>
  [[gnu::noinline]] void write(const Args&... args) const {
    std::string line = std::string(m_generation) + m_class + (*m_class ? "::" : "") + m_operation + "(";
    bool first = true;
    ((line += first ? "" : ", ", first = false, append(line, args)), ...);
    line += ")";
    write_line(line);
  }

  const char* m_generation;
  const char* m_class;
  const char* m_operation;
};

}  // namespace trace
}  // namespace objscope
