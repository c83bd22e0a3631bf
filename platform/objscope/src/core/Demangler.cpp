/*
 * Turns mangled C++ names into readable ones with the C++ ABI's demangler, optionally cutting off
 * the parameters. Results are cached by name and form, failures included.
 */
#include "core/Demangler.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace objscope {

namespace {

// Cuts the parameter list (and any qualifiers after it) off a demangled
// function name: the last top-level parenthesised group.
std::string without_parameters(const std::string& full) {
  // Scans backwards, counting nested groups: "f(int (*)(char)) const" returns to depth 0 at the
  // parenthesis after f and yields "f".
  std::size_t close = full.rfind(')');
  if (close == std::string::npos) return full;
  int depth = 0;
  for (std::size_t i = close + 1; i-- > 0;) {
    if (full[i] == ')') ++depth;
    else if (full[i] == '(' && --depth == 0) return full.substr(0, i);
  }
  return full;
}

}  // namespace

bool Demangler::demangle_text(const std::string& name, bool full, std::string& out) {
  // __cxa_demangle also accepts bare type codes, so without this check a symbol named "i" would
  // become "int".
  if (name.size() < 2 || name[0] != '_' || name[1] != 'Z') return false;
  int status = 0;
  // The returned buffer comes from malloc, hence std::free.
  std::unique_ptr<char, void (*)(void*)> text(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !text) return false;
  out = full ? std::string(text.get()) : without_parameters(text.get());
  return true;
}

const char* Demangler::demangle(const char* name, bool full) {
  if (!name) return nullptr;
  auto key = std::make_pair(std::string(name), full);
  auto found = m_cache.find(key);
  if (found == m_cache.end()) {
    std::pair<bool, std::string> result;
    result.first = demangle_text(key.first, full, result.second);
    // Map nodes do not move, so pointers returned earlier stay valid as entries are added.
    found = m_cache.emplace(std::move(key), std::move(result)).first;
  }
  return found->second.first ? found->second.second.c_str() : nullptr;
}

std::string Demangler::simple_or_self(const std::string& name) {
  std::string out;
  return demangle_text(name, false, out) ? out : name;
}

}  // namespace objscope
