// Builds an object model from a JSON object description (the format is
// documented in platform/objscope/README.md).  Strict: unknown keys, values
// of the wrong type or range, and references that name no object fail the
// load with a LoadError that names the offending path.
#pragma once

#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/json/JsonObject.h"
#include "model/ObjectModel.h"

namespace objscope {
namespace json {

// The largest description read (the parsed tree takes several times more).
constexpr std::size_t kMaxDescriptionSize = 64u << 20;

class JsonDescriptionLoader {
 public:
  std::unique_ptr<model::ObjectFile> load(const unsigned char* data, std::size_t size);

 private:
  // An id table: the ids of one kind of object and where they stand.
  // Explicit ids ("id") win over the names that stand in for missing ones.
  struct Ids {
    const char* kind;
    std::map<std::string, std::size_t> explicit_ids;
    std::map<std::string, std::vector<std::size_t>> positions;  // by name
    std::size_t resolve(const Json::Value& reference, const std::string& path) const;
    std::vector<std::size_t> resolve_list(const Json::Value& list, const std::string& path) const;
  };

  static Json::Value parse(const unsigned char* data, std::size_t size);
  void read_header(const JsonObject& file);
  void read_sections(const Json::Value& list, const std::string& path, std::vector<model::Section>& out);
  void read_overlay_pages(const Json::Value& list);
  void collect_ids(const Json::Value& list, const char* path, Ids& ids, bool required, const char* fallback_key);
  void read_types(const Json::Value& list);
  model::Type read_type(const JsonObject& in);
  void read_symbols(const Json::Value& list);
  model::Symbol read_symbol(const JsonObject& in);
  model::Function read_function(const JsonObject& in);
  void read_loops(const Json::Value& list);
  void read_lists(const JsonObject& top);
  void read_texts(const JsonObject& texts);
  void read_load(const JsonObject& load);
  // The line_files index of a pooled file name (0 for none).
  std::uint32_t line_file(model::TextRef file);

  std::unique_ptr<model::ObjectFile> m_file;
  Ids m_symbol_ids{"symbol", {}, {}}, m_type_ids{"type", {}, {}}, m_loop_ids{"loop", {}, {}};
  std::vector<bool> m_is_local;         // per symbol: listed among a function's locals
  std::vector<bool> m_global_flag_given;
  std::vector<bool> m_global_flag;
  std::unordered_map<const char*, std::uint32_t> m_line_files;  // pooled file names -> line_files index
};

}  // namespace json
}  // namespace objscope
