/*
 * Turns values of a parsed JSON object into C++ values of a requested type and throws a LoadError
 * carrying the value's path when one does not fit. The constructor refuses keys outside the
 * caller's list, so a misspelt key is reported, not silently ignored. The typed getters then look
 * up a key, return the fallback or their own answer for absence, and hand the value to as_u64,
 * as_integer or as_text. Numbers may also be written as text, which parse_number_text splits into
 * a sign and a magnitude.
 */
#include "backends/json/JsonObject.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "backends/BackEnd.h"
#include "kvx/kvx_common.h"

namespace objscope {
namespace json {

namespace {

// list() returns a reference, so the empty list for an absent key must outlive the call.
const Json::Value kEmptyList(Json::arrayValue);

bool is_integer(const Json::Value& v) { return v.type() == Json::intValue || v.type() == Json::uintValue; }

// A decimal or 0x-hexadecimal text, optionally negative.
bool parse_number_text(const std::string& text, bool& negative, unsigned long long& magnitude) {
  std::size_t i = 0;
  negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  int base = 10;
  // A digit must follow the prefix: a bare "0x" stays in base 10 and is refused at the 'x'. A
  // leading zero does not mean octal, so "010" is ten.
  if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  // strtoull would accept blanks, a second sign or trailing text, so each character is checked
  // first.
  for (std::size_t j = i; j < text.size(); ++j) {
    char c = text[j];
    bool digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
    if (!digit) return false;
  }
  // strtoull reports overflow only through errno and does not reset it on success, so an old error
  // would look like a failure here.
  errno = 0;
  magnitude = std::strtoull(text.c_str() + i, nullptr, base);
  return errno == 0;
}

}  // namespace

void fail_at(const std::string& path, const std::string& what) {
  throw LoadError(kvx_err_bad_field, (path.empty() ? std::string("description") : path) + ": " + what);
}

std::uint64_t as_u64(const Json::Value& value, const std::string& path) {
  if (is_integer(value)) {
    if (value.isUInt64()) return value.asUInt64();
    fail_at(path, "expected an unsigned number");
  }
  if (value.isString()) {
    bool negative = false;
    unsigned long long magnitude = 0;
    // A minus sign is refused even before zero, so "-0" fails.
    if (parse_number_text(value.asString(), negative, magnitude) && !negative) return magnitude;
  }
  fail_at(path, "expected an unsigned 64-bit number (integer or decimal/0x text)");
}

long long as_integer(const Json::Value& value, const std::string& path, long long min, long long max) {
  long long result = 0;
  bool ok = false;
  if (is_integer(value)) {
    // An unsigned value above LLONG_MAX is no Int64 and leaves ok false, so it fails instead of
    // wrapping to a negative number.
    if (value.isInt64()) {
      result = value.asInt64();
      ok = true;
    }
  } else if (value.isString()) {
    bool negative = false;
    unsigned long long magnitude = 0;
    if (parse_number_text(value.asString(), negative, magnitude)) {
      if (!negative && magnitude <= static_cast<unsigned long long>(LLONG_MAX)) {
        result = static_cast<long long>(magnitude);
        ok = true;
      } else if (negative && magnitude <= static_cast<unsigned long long>(LLONG_MAX) + 1) {
        // The magnitude of LLONG_MIN is 2^63, one more than a long long can hold, so it cannot be
        // converted first and negated afterwards.
        result = magnitude == static_cast<unsigned long long>(LLONG_MAX) + 1 ? LLONG_MIN
                                                                            : -static_cast<long long>(magnitude);
        ok = true;
      }
    }
  }
  if (!ok) fail_at(path, "expected an integer (or decimal/0x text)");
  if (result < min || result > max)
    fail_at(path, "value " + std::to_string(result) + " outside " + std::to_string(min) + ".." + std::to_string(max));
  return result;
}

std::string as_text(const Json::Value& value, const std::string& path) {
  if (!value.isString()) fail_at(path, "expected a text");
  return value.asString();
}

// Keeps a reference to the JSON value, which must therefore outlive this object.
JsonObject::JsonObject(const Json::Value& value, std::string path, std::initializer_list<const char*> keys)
    : m_value(value), m_path(std::move(path)) {
  // The path argument has already been moved from, so m_path is used. The type is checked before
  // the member names are asked for.
  if (!value.isObject()) fail_at(m_path, "expected an object");
  for (const std::string& member : value.getMemberNames()) {
    bool known = false;
    for (const char* key : keys) known = known || member == key;
    if (!known) fail_at(path_of(member.c_str()), "unknown key");
  }
}

void JsonObject::fail(const char* key, const std::string& what) const { fail_at(path_of(key), what); }

std::uint64_t JsonObject::u64(const char* key, std::uint64_t fallback) const {
  // Only absence selects the fallback; a key present with null goes to as_u64 and fails.
  return has(key) ? as_u64(m_value[key], path_of(key)) : fallback;
}

long long JsonObject::integer(const char* key, long long fallback, long long min, long long max) const {
  return has(key) ? as_integer(m_value[key], path_of(key), min, max) : fallback;
}

int JsonObject::i32(const char* key, int fallback) const {
  return static_cast<int>(integer(key, fallback, INT_MIN, INT_MAX));
}

unsigned int JsonObject::u32(const char* key, unsigned int fallback) const {
  // A long long holds the whole unsigned range, so the limits 0 to UINT_MAX are checked before
  // narrowing and -1 fails instead of becoming 4294967295.
  return static_cast<unsigned int>(integer(key, fallback, 0, UINT_MAX));
}

bool JsonObject::flag(const char* key, bool fallback) const {
  if (!has(key)) return fallback;
  if (!m_value[key].isBool()) fail(key, "expected true or false");
  return m_value[key].asBool();
}

model::Text JsonObject::text(const char* key) const {
  if (!has(key) || m_value[key].isNull()) return std::nullopt;
  return as_text(m_value[key], path_of(key));
}

std::string JsonObject::required_text(const char* key) const {
  if (!has(key)) fail(key, "required");
  return as_text(m_value[key], path_of(key));
}

int JsonObject::named(const char* key, int fallback, const std::vector<NamedValue>& table, int min,
                      int max) const {
  if (!has(key)) return fallback;
  const Json::Value& v = m_value[key];
  // A text is matched against the names only, so a number written as text, such as "3", is refused
  // unless the table has that name. The first entry wins if a name occurs twice.
  if (v.isString()) {
    for (const NamedValue& entry : table)
      if (v.asString() == entry.name) return entry.value;
    std::string names;
    for (const NamedValue& entry : table) names += std::string(names.empty() ? "" : ", ") + entry.name;
    fail(key, "unknown name \"" + v.asString() + "\" (one of: " + names + ")");
  }
  return static_cast<int>(as_integer(v, path_of(key), min, max));
}

const Json::Value& JsonObject::list(const char* key) const {
  if (!has(key)) return kEmptyList;
  if (!m_value[key].isArray()) fail(key, "expected a list");
  return m_value[key];
}

std::vector<unsigned char> JsonObject::bytes(const char* key) const {
  // There is no fallback: an absent key reads as null and fails as not being a text.
  std::string text = as_text(m_value[key], path_of(key));
  std::vector<unsigned char> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // A blank may separate pairs but not split one: "0a ff" gives 10 and 255, while "0 a" fails at
    // character 0.
    if (i + 1 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
      fail(key, "expected hexadecimal digit pairs at character " + std::to_string(i));
    out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

}  // namespace json
}  // namespace objscope
