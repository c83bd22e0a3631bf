// C++ name demangling with texts that live as long as the demangler.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace objscope {

class Demangler {
 public:
  // The demangled name (full: with the parameter list; otherwise the
  // qualified name alone), or null when `name` is not a mangled name.
  const char* demangle(const char* name, bool full);
  // The simply demangled name, or the name itself when it is not mangled.
  static std::string simple_or_self(const std::string& name);

 private:
  static bool demangle_text(const std::string& name, bool full, std::string& out);
  std::map<std::pair<std::string, bool>, std::pair<bool, std::string>> m_cache;
};

}  // namespace objscope
