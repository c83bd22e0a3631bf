// Strict reading of one JSON object of a description: only the keys the
// caller allows, every value of the type the caller asks for, and every
// failure a LoadError naming the path of the value ("symbols[2].value").
#pragma once

#include <json/json.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "model/ObjectModel.h"

namespace objscope {
namespace json {

// One entry of a table of names for an enumerated field.
struct NamedValue {
  const char* name;
  int value;
};

class JsonObject {
 public:
  JsonObject(const Json::Value& value, std::string path, std::initializer_list<const char*> keys);

  const std::string& path() const { return m_path; }
  std::string path_of(const char* key) const { return m_path.empty() ? key : m_path + "." + key; }
  bool has(const char* key) const { return m_value.isMember(key); }
  const Json::Value& value(const char* key) const { return m_value[key]; }

  std::uint64_t u64(const char* key, std::uint64_t fallback) const;
  long long integer(const char* key, long long fallback, long long min, long long max) const;
  int i32(const char* key, int fallback) const;
  unsigned int u32(const char* key, unsigned int fallback) const;
  bool flag(const char* key, bool fallback) const;
  model::Text text(const char* key) const;          // absent or null: no text
  std::string required_text(const char* key) const;
  // An enumerated field: a name of the table or a number in [min, max].
  int named(const char* key, int fallback, const std::vector<NamedValue>& table, int min, int max) const;
  // An array (empty when absent).
  const Json::Value& list(const char* key) const;
  // Hexadecimal bytes, blanks allowed between pairs.
  std::vector<unsigned char> bytes(const char* key) const;

  [[noreturn]] void fail(const char* key, const std::string& what) const;

 private:
  const Json::Value& m_value;
  std::string m_path;
};

// Reading of single values, shared with the callers that hold no object.
std::uint64_t as_u64(const Json::Value& value, const std::string& path);
long long as_integer(const Json::Value& value, const std::string& path, long long min, long long max);
std::string as_text(const Json::Value& value, const std::string& path);
[[noreturn]] void fail_at(const std::string& path, const std::string& what);

}  // namespace json
}  // namespace objscope
