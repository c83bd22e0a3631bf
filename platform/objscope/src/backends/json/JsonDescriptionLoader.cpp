/*
 * Builds an object model from a JSON description. load parses the text, then collects the ids of
 * types, symbols and loops before it reads any of them, so that a reference may point forward in
 * the file. References become list positions, which equal table indexes because each entry adds
 * one element in order. The readers append variable-length parts to shared tables in m_file and
 * keep a first index and count. The id tables and m_line_files are filled but not cleared by load,
 * so each description needs a fresh loader.
 */
#include "backends/json/JsonDescriptionLoader.h"

#include <climits>
#include <memory>
#include <sstream>

#include "backends/BackEnd.h"
#include "core/TypeCatalog.h"
#include "kvx/kvx_common.h"
#include "model/Handles.h"

namespace objscope {
namespace json {

namespace {

// The tables from here to kQualifiers pair the words of the description with numbers of the public
// interface or the model. The words are part of the file format: renaming one breaks existing
// descriptions.
const std::vector<NamedValue> kSymbolKinds = {
    {"error", kvx_sym_error},    {"variable", kvx_variable}, {"label", kvx_user_label}, {"parameter", kvx_func_param},
    {"function", kvx_function}, {"absolute", kvx_abs_symbol}, {"other", kvx_other}};
const std::vector<NamedValue> kScopes = {
    {"none", kvx_scope_none}, {"global", kvx_scope_global}, {"static", kvx_scope_static}, {"local", kvx_scope_local}};
const std::vector<NamedValue> kAccess = {{"public", kvx_public}, {"protected", kvx_protected}, {"private", kvx_private}};
const std::vector<NamedValue> kTypeKinds = {
    {"void", tpk_void},         {"base", tpk_base},       {"reference", tpk_reference}, {"pointer", tpk_pointer},
    {"ptm", tpk_ptm},           {"qualified", tpk_qualified}, {"typedef", tpk_typedef}, {"array", tpk_array},
    {"unknown", tpk_unknown},   {"function", tpk_function}, {"enum", tpk_enum},       {"union", tpk_union},
    {"struct", tpk_struct},     {"class", tpk_class}};
// read_type combines these values with a bitwise or, so each has to be a flag of its own.
const std::vector<NamedValue> kQualifiers = {
    {"const", model::kConst},   {"volatile", model::kVolatile}, {"restrict", model::kRestrict},
    {"ioport", model::kIoport}, {"onchip", model::kOnchip},     {"far", model::kFar},
    {"near", model::kNear}};

// Takes the names from the type catalog instead of repeating them, by walking the codes from
// kvx_code_bool to kvx_code_char32. This relies on the codes between the two being consecutive and
// all having names.
std::vector<NamedValue> encodings() {
  std::vector<NamedValue> table;
  for (int code = kvx_code_bool; code <= kvx_code_char32; ++code) table.push_back({base_type_name(code), code});
  return table;
}

// Builds the path shown in failure texts: "symbols" and 3 give "symbols[3]".
std::string item(const std::string& path, Json::ArrayIndex i) { return path + "[" + std::to_string(i) + "]"; }

// A JSON syntax error as one line: "line 3, column 5: Missing ','".
std::string one_line(const std::string& errors) {
  // jsoncpp reports each error over several lines: a starred position, an indented message and
  // sometimes a "See ..." line. The loop strips the decoration and joins the pieces.
  std::string out;
  std::istringstream in(errors);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" *");
    if (start == std::string::npos) continue;
    line = line.substr(start);
    if (line.compare(0, 4, "Line") == 0) line[0] = 'l';
    // A position line starts a new error and is set off by "; ", whereas a message follows its
    // position after ": ". Two errors thus read as position: message; position: message.
    if (!out.empty()) out += out.back() == ',' || line.compare(0, 4, "line") == 0 ? "; " : ": ";
    out += line;
    // The text ends after the first "See" line, so errors reported behind it are left out.
    if (line.compare(0, 4, "See ") == 0) break;
  }
  // Keeps the failure text from being empty when jsoncpp gave no usable line.
  return out.empty() ? "malformed JSON" : out;
}

// Picks the kind of location from the keys that are present, not from their values, so a register
// or address of 0 counts as given. With none of the three main keys the default Location is
// returned, possibly with a range.
model::Location read_location(const JsonObject& in) {
  model::Location out;
  bool address = in.has("address"), reg = in.has("register"), offset = in.has("offset"), cfa = in.has("cfa_offset");
  // At most one of the three main keys may appear, and an offset makes sense only beside a
  // register. Thus register with cfa_offset is refused, and so is an offset alone.
  if ((address ? 1 : 0) + (reg ? 1 : 0) + (cfa ? 1 : 0) > 1 || (offset && !reg))
    fail_at(in.path(), "a location is one of address, register, register + offset, cfa_offset");
  if (address) {
    out.kind = model::Location::kAddress;
    out.address = in.u64("address", 0);
  } else if (reg) {
    // The presence of "offset" decides: register 7 alone means that the value is in the register,
    // while register 7 with offset 0 means the memory that it points at.
    out.kind = offset ? model::Location::kRegisterIndirect : model::Location::kRegister;
    out.reg = in.u32("register", 0);
    out.offset = in.integer("offset", 0, LLONG_MIN, LLONG_MAX);
  } else if (cfa) {
    out.kind = model::Location::kCfaBased;
    out.offset = in.integer("cfa_offset", 0, LLONG_MIN, LLONG_MAX);
  }
  // A range may accompany any kind of location. It says for which addresses the location holds, so
  // both ends have to be given.
  if (in.has("range")) {
    const Json::Value& range = in.list("range");
    if (range.size() != 2) in.fail("range", "expected [low, high]");
    out.has_range = true;
    out.low = as_u64(range[0], in.path_of("range") + "[0]");
    out.high = as_u64(range[1], in.path_of("range") + "[1]");
  }
  return out;
}

model::Location location_at(const Json::Value& value, const std::string& path) {
  return read_location(JsonObject(value, path, {"address", "register", "offset", "cfa_offset", "range"}));
}

// Text that was not given becomes a default TextRef and takes no room in the pool, which lets
// callers test the result for absence.
model::TextRef kept(model::TextPool& pool, const model::Text& text) {
  return text ? pool.keep(*text) : model::TextRef();
}

// An absent key and an explicit null both give 0, the number that FrameReader uses for "no
// location" too. Any other value must be a valid location object and is entered through
// file.place.
std::uint32_t optional_place(const JsonObject& in, const char* key, model::ObjectFile& file) {
  if (!in.has(key) || in.value(key).isNull()) return 0;
  return file.place(location_at(in.value(key), in.path_of(key)));
}

model::SourcePosition read_position(const JsonObject& in, model::TextPool& pool) {
  model::SourcePosition out;
  out.file = kept(pool, in.text("file"));
  out.line = in.i32("line", 0);
  out.column = in.i32("column", 0);
  out.address = in.u64("address", 0);
  out.file_index = in.u64("file_index", 0);
  return out;
}

// Serves both branches and returns. The key list for a return has no "target", so its target stays
// a default TextRef.
model::Branch read_branch(const JsonObject& in, model::TextPool& pool) {
  model::Branch out;
  out.address = in.u64("address", 0);
  out.target = kept(pool, in.text("target"));
  out.fails = in.flag("fails", false);
  return out;
}

}  // namespace

// Line rows refer to their file by a number, and this gives the same number to every row with the
// same name. A new name gets the current size of line_files, which is its own position once it is
// appended. A row without a file gets 0.
std::uint32_t JsonDescriptionLoader::line_file(model::TextRef file) {
  if (!file) return 0;
  auto known = m_line_files.find(file.c_str());
  if (known != m_line_files.end()) return known->second;
  std::uint32_t index = static_cast<std::uint32_t>(m_file->line_files.size());
  m_file->line_files.push_back(file);
  m_line_files.emplace(file.c_str(), index);
  return index;
}

// Looks up an explicit id first and a name second, so an id wins over an equal name of another
// entry. The result is the entry's position in its list, which the callers store as a table index.
std::size_t JsonDescriptionLoader::Ids::resolve(const Json::Value& reference, const std::string& path) const {
  if (!reference.isString()) fail_at(path, std::string("expected the id of a ") + kind);
  const std::string& id = reference.asString();
  auto given = explicit_ids.find(id);
  if (given != explicit_ids.end()) return given->second;
  auto found = positions.find(id);
  if (found == positions.end())
    throw LoadError(kvx_err_bad_reference, path + ": no " + kind + " has the id \"" + id + "\"");
  // A shared name is no error in itself; it fails here, when something refers to it. If two
  // symbols without ids are both named "i", a reference to "i" could mean either.
  if (found->second.size() > 1)
    throw LoadError(kvx_err_bad_reference, path + ": the name \"" + id + "\" names " +
                                               std::to_string(found->second.size()) + " " + kind +
                                               "s; give them ids");
  return found->second[0];
}

// Order and repeated references are kept as written. The path of each element carries its index,
// so a failure names the exact entry.
std::vector<std::size_t> JsonDescriptionLoader::Ids::resolve_list(const Json::Value& list,
                                                                  const std::string& path) const {
  if (!list.isArray()) fail_at(path, "expected a list");
  std::vector<std::size_t> out;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) out.push_back(resolve(list[i], item(path, i)));
  return out;
}

Json::Value JsonDescriptionLoader::parse(const unsigned char* data, std::size_t size) {
  // Checked before parsing, so an oversized input costs no memory for a JSON tree.
  if (size > kMaxDescriptionSize)
    throw LoadError(kvx_err_too_large, "description larger than " + std::to_string(kMaxDescriptionSize) + " bytes");
  Json::CharReaderBuilder builder;
  // Strict mode refuses comments, trailing commas, duplicate keys and text after the root value.
  // It also writes a stack limit of its own, which is why the limit below has to be set after it.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder.settings_["stackLimit"] = 200;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  const char* begin = reinterpret_cast<const char*>(data);
  bool parsed = false;
  try {
    // jsoncpp reports ordinary syntax errors through the return value and `errors`, but exceeds
    // its nesting limit with an exception. Both ways end as a LoadError with kvx_err_syntax.
    parsed = reader->parse(begin, begin + size, &root, &errors);
  } catch (const Json::Exception& e) {  // e.g. nesting deeper than the stack limit
    throw LoadError(kvx_err_syntax, std::string("line 1: ") + e.what());
  }
  if (!parsed) throw LoadError(kvx_err_syntax, one_line(errors));
  return root;
}

// Runs the readers in an order that their data needs. The ids must be complete before anything
// resolves a reference, and read_lists must come after read_types and read_symbols, since its
// defaults are worked out from the finished tables and from the locals marked on the way.
std::unique_ptr<model::ObjectFile> JsonDescriptionLoader::load(const unsigned char* data, std::size_t size) {
  Json::Value root = parse(data, size);
  JsonObject top(root, "", {"objscope", "file", "sections", "segments", "overlay_pages", "symbols", "globals",
                            "loops", "types", "udts", "typedefs", "files", "register_mappings", "build_attributes",
                            "texts", "load"});
  // The version is settled before anything else is read, so a description of another format fails
  // with a clear text and not at some key further down.
  if (!top.has("objscope")) top.fail("objscope", "required (the format version 1)");
  if (top.integer("objscope", 0, 0, INT_MAX) != 1) top.fail("objscope", "only format version 1 is known");
  m_file = std::make_unique<model::ObjectFile>();
  if (top.has("file"))
    read_header(JsonObject(top.value("file"), "file",
                           {"target_type", "big_endian", "object_file_class", "large_memory_model", "compiler_id",
                            "compiler_flags", "start_address", "timestamp"}));
  read_sections(top.list("sections"), "sections", m_file->sections);
  read_sections(top.list("segments"), "segments", m_file->segments);
  read_overlay_pages(top.list("overlay_pages"));
  // Types and loops must have ids, because they can be referred to in no other way. Symbols may go
  // without one and are then found by name.
  collect_ids(top.list("types"), "types", m_type_ids, true, nullptr);
  collect_ids(top.list("symbols"), "symbols", m_symbol_ids, false, "name");
  collect_ids(top.list("loops"), "loops", m_loop_ids, true, nullptr);
  read_types(top.list("types"));
  read_loops(top.list("loops"));
  read_symbols(top.list("symbols"));
  read_lists(top);
  if (top.has("build_attributes")) m_file->build_attributes = top.bytes("build_attributes");
  if (top.has("texts")) read_texts(JsonObject(top.value("texts"), "texts", {"numbered", "flagged"}));
  if (top.has("load")) read_load(JsonObject(top.value("load"), "load", {"events", "fail"}));
  // m_file is a member, so it is not moved implicitly as a local variable would be. The loader
  // holds no file afterwards.
  return std::move(m_file);
}

void JsonDescriptionLoader::read_header(const JsonObject& file) {
  model::ObjectFile& f = *m_file;
  f.target_type = file.i32("target_type", 0);
  // Assigned only when the key is present, so that otherwise the model's own initial value stands.
  // The timestamp below is treated the same way, while the other fields fall back to 0 or false.
  if (file.has("big_endian")) f.big_endian = file.flag("big_endian", false);
  f.object_file_class = file.u32("object_file_class", 0);
  f.large_memory_model = file.flag("large_memory_model", false);
  f.compiler_id = file.i32("compiler_id", 0);
  f.compiler_flags = file.u32("compiler_flags", 0);
  f.start_address = file.u64("start_address", 0);
  if (file.has("timestamp")) f.timestamp = file.u32("timestamp", 0);
}

// Reads both sections and segments, which have the same form; `path` tells them apart in failure
// texts and `out` receives the result.
void JsonDescriptionLoader::read_sections(const Json::Value& list, const std::string& path,
                                          std::vector<model::Section>& out) {
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    JsonObject in(list[i], item(path, i),
                  {"name", "index", "flags", "run_address", "load_address", "length", "offset", "data", "writeable",
                   "allocated", "code", "load_page", "run_page", "raw_load_page", "raw_run_page", "download_action",
                   "always_swapped_in", "run_page_entries", "relocations"});
    model::Section s;
    s.name = kept(m_file->texts, in.text("name"));
    // The value -1 means that no index was given. An explicit negative index is refused, so that
    // it cannot be taken for that mark.
    s.own_index = in.i32("index", -1);
    if (in.has("index") && s.own_index < 0) in.fail("index", "expected an index of 0 or more");
    s.flags = in.u64("flags", 0);
    s.run_address = in.u64("run_address", 0);
    // Without a load address the section loads where it runs.
    s.load_address = in.u64("load_address", s.run_address);
    s.offset = in.u64("offset", 0);
    // The bytes are owned by made_bytes, and the section holds a pointer and a size. They must
    // therefore stay in place and unchanged for as long as the section is used. Null data counts
    // as none, whereas empty data counts as present with size 0.
    if (in.has("data") && !in.value("data").isNull()) {
      s.has_data = true;
      m_file->made_bytes.push_back(in.bytes("data"));
      s.data = m_file->made_bytes.back().data();
      s.data_size = m_file->made_bytes.back().size();
    }
    // The length defaults to the amount of data. A section without data may state any length, such
    // as 256 bytes of zero-initialised memory, but with 4 bytes of data a length of 8 is refused.
    s.length = in.u64("length", s.data_size);
    if (s.has_data && s.length != s.data_size)
      in.fail("length", "differs from the " + std::to_string(s.data_size) + " bytes of data");
    s.writeable = in.flag("writeable", false);
    s.allocated = in.flag("allocated", false);
    s.code = in.flag("code", false);
    s.load_page = in.i32("load_page", 0);
    s.run_page = in.i32("run_page", 0);
    s.raw_load_page = in.i32("raw_load_page", 0);
    s.raw_run_page = in.i32("raw_run_page", 0);
    s.download_action = in.i32("download_action", 0);
    // True unless stated otherwise, unlike the other flags of a section, which default to false.
    s.always_swapped_in = in.flag("always_swapped_in", true);
    const Json::Value& entries = in.list("run_page_entries");
    for (Json::ArrayIndex j = 0; j < entries.size(); ++j) {
      JsonObject e(entries[j], item(in.path_of("run_page_entries"), j), {"page", "offset"});
      s.run_page_entries.push_back({e.i32("page", 0), e.u64("offset", 0)});
    }
    const Json::Value& relocations = in.list("relocations");
    for (Json::ArrayIndex j = 0; j < relocations.size(); ++j) {
      JsonObject r(relocations[j], item(in.path_of("relocations"), j), {"address", "index", "type", "kind"});
      s.relocations.push_back({r.u64("address", 0), r.i32("index", 0), r.i32("type", 0), r.i32("kind", 0)});
    }
    out.push_back(std::move(s));
  }
}

void JsonDescriptionLoader::read_overlay_pages(const Json::Value& list) {
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    JsonObject in(list[i], item("overlay_pages", i), {"page", "number", "swap_in", "swap_out", "is_swapped_in"});
    // Page 0 is a possible value, so a missing key cannot be expressed by a default and is
    // refused. A missing number becomes -1 instead.
    if (!in.has("page")) in.fail("page", "required");
    model::OverlayPage p;
    p.page = in.i32("page", 0);
    p.number = in.i32("number", -1);
    p.swap_in = kept(m_file->texts, in.text("swap_in"));
    p.swap_out = kept(m_file->texts, in.text("swap_out"));
    p.is_swapped_in = kept(m_file->texts, in.text("is_swapped_in"));
    m_file->overlay_pages.push_back(std::move(p));
  }
}

// Fills one id table from a list without reading the entries' other contents. `required` makes an
// entry without an id an error; otherwise `fallback_key` names the field that stands in for it.
void JsonDescriptionLoader::collect_ids(const Json::Value& list, const char* path, Ids& ids, bool required,
                                        const char* fallback_key) {
  // The positions later serve as object numbers, so a list may not hold more entries than handles
  // can tell apart.
  if (list.size() > handles::kMaxObjects)
    throw LoadError(kvx_err_too_large, std::string(path) + ": more than " + std::to_string(handles::kMaxObjects) +
                                           " entries");
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& entry = list[i];
    if (!entry.isObject()) fail_at(item(path, i), "expected an object");
    if (entry.isMember("id")) {
      std::string id = as_text(entry["id"], item(path, i) + ".id");
      // emplace leaves the table alone when the id is already there and says so in `second`, which
      // detects a duplicate in one lookup.
      if (!ids.explicit_ids.emplace(id, i).second)
        fail_at(item(path, i) + ".id", "the id \"" + id + "\" is given twice");
    } else if (required) {
      fail_at(item(path, i) + ".id", "required");
    } else if (fallback_key && entry.isMember(fallback_key) && entry[fallback_key].isString()) {
      // All positions of a name are kept, so that resolve can tell a unique name from a shared
      // one. An entry with an explicit id does not get here and cannot be referred to by its name.
      // An entry with neither is accepted but cannot be referred to.
      ids.positions[entry[fallback_key].asString()].push_back(i);
    }
  }
}

void JsonDescriptionLoader::read_types(const Json::Value& list) {
  // Each entry adds exactly one type, in list order. Leaving one out would shift every index that
  // resolve has given or will give for the entries behind it.
  for (Json::ArrayIndex i = 0; i < list.size(); ++i)
    m_file->types.push_back(read_type(JsonObject(
        list[i], item("types", i),
        {"id", "kind", "name", "encoding", "size_bits", "alignment", "target", "elements", "qualifiers", "members",
         "member_functions", "bases", "enumerators", "parameters", "varargs", "prototyped", "class",
         "display_name", "tagged_display_name"})));
}

// Reads one type and appends its members, functions, bases, enumerators and parameters to the
// shared tables. References to other types are resolved to indexes and not followed, so a type may
// refer to itself or to one that comes later in the list.
model::Type JsonDescriptionLoader::read_type(const JsonObject& in) {
  model::Type t;
  if (!in.has("kind")) in.fail("kind", "required");
  t.kind = in.named("kind", 0, kTypeKinds, tpk_void, tpk_class);
  t.name = kept(m_file->texts, in.text("name"));
  // A base type takes its missing name and size from its encoding, so the encoding has to be read
  // first. On any other kind the key is refused instead of being ignored.
  if (t.kind == tpk_base) {
    if (!in.has("encoding")) in.fail("encoding", "required for a base type");
    t.encoding = in.named("encoding", 0, encodings(), kvx_code_bool, kvx_code_char32);
    if (!t.name) t.name = model::TextRef(base_type_name(t.encoding));
  } else if (in.has("encoding")) {
    in.fail("encoding", "only base types have an encoding");
  }
  t.size_bits = in.i32("size_bits", t.kind == tpk_base ? base_type_size_bits(t.encoding) : 0);
  // Derived from the size in bits: a type of 32 bits gets an alignment of 4 bytes, and a type
  // without a size gets 0.
  t.alignment = in.i32("alignment", t.size_bits / 8);
  if (in.has("target")) t.target = m_type_ids.resolve(in.value("target"), in.path_of("target"));
  t.num_elements = in.i32("elements", 0);
  const Json::Value& qualifiers = in.list("qualifiers");
  for (Json::ArrayIndex q = 0; q < qualifiers.size(); ++q) {
    std::string word = as_text(qualifiers[q], item(in.path_of("qualifiers"), q));
    bool known = false;
    for (const NamedValue& entry : kQualifiers)
      if (word == entry.name) {
        // Qualifiers add up, so "const" and "volatile" together set both flags, and naming one
        // twice changes nothing.
        t.qualifiers |= static_cast<unsigned int>(entry.value);
        known = true;
      }
    if (!known) fail_at(item(in.path_of("qualifiers"), q), "unknown qualifier \"" + word + "\"");
  }
  model::TypeLists lists;
  // Each list is stored as a first index and a count. That works because nothing else appends to
  // the same table between the two assignments: if the table held 10 members and this type adds 3,
  // the run is first 10, count 3.
  lists.members.first = static_cast<std::uint32_t>(m_file->members.size());
  const Json::Value& members = in.list("members");
  for (Json::ArrayIndex j = 0; j < members.size(); ++j) {
    JsonObject m(members[j], item(in.path_of("members"), j),
                 {"name", "type", "offset", "access", "bit_size", "artificial", "vtbl_loc"});
    model::Member out;
    out.name = kept(m_file->texts, m.text("name"));
    if (m.has("type")) out.type = m_type_ids.resolve(m.value("type"), m.path_of("type"));
    out.offset = m.i32("offset", 0);
    out.access = m.named("access", kvx_public, kAccess, INT_MIN, INT_MAX);
    // The presence of the key makes a member a bit field, not its value, so a bit_size of 0 still
    // counts. has_vtbl_loc below is set in the same way.
    out.bitfield = m.has("bit_size");
    out.bit_size = m.i32("bit_size", 0);
    out.artificial = m.flag("artificial", false);
    out.has_vtbl_loc = m.has("vtbl_loc");
    out.vtbl_loc = m.i32("vtbl_loc", 0);
    m_file->members.push_back(std::move(out));
  }
  lists.members.count = static_cast<std::uint32_t>(m_file->members.size() - lists.members.first);
  lists.member_functions.first = static_cast<std::uint32_t>(m_file->member_functions.size());
  const Json::Value& functions = in.list("member_functions");
  for (Json::ArrayIndex j = 0; j < functions.size(); ++j) {
    JsonObject m(functions[j], item(in.path_of("member_functions"), j),
                 {"name", "type", "access", "vtbl_index", "inline", "virtual", "pure", "static"});
    model::MemberFunction out;
    out.name = kept(m_file->texts, m.text("name"));
    if (m.has("type")) out.type = m_type_ids.resolve(m.value("type"), m.path_of("type"));
    out.access = m.named("access", kvx_public, kAccess, INT_MIN, INT_MAX);
    // Index 0 is a real slot of a virtual table, so -1 stands for "not given".
    out.vtbl_index = m.i32("vtbl_index", -1);
    out.is_inline = m.flag("inline", false);
    out.is_virtual = m.flag("virtual", false);
    out.is_pure = m.flag("pure", false);
    out.is_static = m.flag("static", false);
    m_file->member_functions.push_back(std::move(out));
  }
  lists.member_functions.count =
      static_cast<std::uint32_t>(m_file->member_functions.size() - lists.member_functions.first);
  lists.bases.first = static_cast<std::uint32_t>(m_file->bases.size());
  const Json::Value& bases = in.list("bases");
  for (Json::ArrayIndex j = 0; j < bases.size(); ++j) {
    JsonObject b(bases[j], item(in.path_of("bases"), j), {"type", "offset", "access", "virtual"});
    model::BaseClass out;
    // A member may lack a type, but a base class without one would say nothing.
    if (!b.has("type")) b.fail("type", "required");
    out.type = m_type_ids.resolve(b.value("type"), b.path_of("type"));
    out.offset = b.i32("offset", 0);
    out.access = b.named("access", kvx_public, kAccess, INT_MIN, INT_MAX);
    out.is_virtual = b.flag("virtual", false);
    m_file->bases.push_back(out);
  }
  lists.bases.count = static_cast<std::uint32_t>(m_file->bases.size() - lists.bases.first);
  lists.enumerators.first = static_cast<std::uint32_t>(m_file->enumerators.size());
  const Json::Value& enumerators = in.list("enumerators");
  for (Json::ArrayIndex j = 0; j < enumerators.size(); ++j) {
    JsonObject e(enumerators[j], item(in.path_of("enumerators"), j), {"name", "value"});
    m_file->enumerators.push_back({kept(m_file->texts, e.text("name")), e.i32("value", 0)});
  }
  lists.enumerators.count = static_cast<std::uint32_t>(m_file->enumerators.size() - lists.enumerators.first);
  lists.parameters.first = static_cast<std::uint32_t>(m_file->parameters.size());
  const Json::Value& parameters = in.list("parameters");
  for (Json::ArrayIndex j = 0; j < parameters.size(); ++j) {
    JsonObject p(parameters[j], item(in.path_of("parameters"), j), {"type", "name"});
    model::Parameter out;
    if (p.has("type")) out.type = m_type_ids.resolve(p.value("type"), p.path_of("type"));
    out.name = kept(m_file->texts, p.text("name"));
    m_file->parameters.push_back(std::move(out));
  }
  lists.parameters.count = static_cast<std::uint32_t>(m_file->parameters.size() - lists.parameters.first);
  // The runs are handed over together, after all five counts are known.
  m_file->set_lists(t, lists);
  t.varargs = in.flag("varargs", false);
  t.prototyped = in.flag("prototyped", false);
  if (in.has("class")) t.owner = m_type_ids.resolve(in.value("class"), in.path_of("class"));
  model::TextRef plain = kept(m_file->texts, in.text("display_name"));
  model::TextRef tagged = kept(m_file->texts, in.text("tagged_display_name"));
  // The type is appended only after this method returns, so the size of the table is the index
  // this type is about to get. Calling read_type after the push would file the names under the
  // next type.
  if (plain || tagged) m_file->given_display_names[m_file->types.size()] = {plain, tagged};
  return t;
}

// Sub-loops are named by id and may stand later in the list, since all loop ids were collected
// before. Positions that are not given keep their default values.
void JsonDescriptionLoader::read_loops(const Json::Value& list) {
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    JsonObject in(list[i], item("loops", i), {"id", "name", "begin", "end", "ranges", "sub_loops", "info_fails"});
    model::Loop l;
    l.name = kept(m_file->texts, in.text("name"));
    static const std::initializer_list<const char*> kPositionKeys = {"file", "line", "column", "address", "file_index"};
    if (in.has("begin"))
      l.begin = read_position(JsonObject(in.value("begin"), in.path_of("begin"), kPositionKeys), m_file->texts);
    if (in.has("end"))
      l.end = read_position(JsonObject(in.value("end"), in.path_of("end"), kPositionKeys), m_file->texts);
    const Json::Value& ranges = in.list("ranges");
    for (Json::ArrayIndex j = 0; j < ranges.size(); ++j) {
      std::string path = item(in.path_of("ranges"), j);
      // Checked before indexing, so that both ends of every range are really there.
      if (!ranges[j].isArray() || ranges[j].size() != 2) fail_at(path, "expected [low, high]");
      l.ranges.emplace_back(as_u64(ranges[j][0], path + "[0]"), as_u64(ranges[j][1], path + "[1]"));
    }
    if (in.has("sub_loops")) l.sub_loops = m_loop_ids.resolve_list(in.value("sub_loops"), in.path_of("sub_loops"));
    l.info_fails = in.flag("info_fails", false);
    m_file->loops.push_back(std::move(l));
  }
}

void JsonDescriptionLoader::read_symbols(const Json::Value& list) {
  // Sized for the whole list up front, because reading one function marks its locals by index, and
  // those symbols may come later than the function itself.
  m_is_local.assign(list.size(), false);
  m_global_flag_given.assign(list.size(), false);
  m_global_flag.assign(list.size(), false);
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    JsonObject in(list[i], item("symbols", i),
                  {"id", "name", "second_name", "kind", "scope", "global", "section", "value", "type", "static_file",
                   "loaded_ok", "veneer", "thumb", "skeletal", "trampoline", "isr", "categories", "locations",
                   "function"});
    // Two tables are needed to tell three cases apart: global, not global, and not stated. In the
    // last case read_lists decides, once all the locals are known.
    m_global_flag_given[i] = in.has("global");
    m_global_flag[i] = in.flag("global", true);
    m_file->symbols.push_back(read_symbol(in));
  }
}

// Reads one symbol; what is not given becomes a loaded variable of global scope. The lists go into
// tables of the file, and the function details into a record of their own that the symbol refers
// to by index.
model::Symbol JsonDescriptionLoader::read_symbol(const JsonObject& in) {
  model::Symbol s;
  if (in.has("id")) as_text(in.value("id"), in.path_of("id"));
  model::ObjectFile& file = *m_file;
  s.name = kept(file.texts, in.text("name"));
  s.second_name = kept(file.texts, in.text("second_name"));
  s.symbol_type = in.named("kind", kvx_variable, kSymbolKinds, INT_MIN, INT_MAX);
  s.scope = in.named("scope", kvx_scope_global, kScopes, INT_MIN, INT_MAX);
  s.section = in.u32("section", 0);
  s.value = in.u64("value", 0);
  if (in.has("type")) s.type = m_type_ids.resolve(in.value("type"), in.path_of("type"));
  s.static_file = kept(file.texts, in.text("static_file"));
  s.loaded_ok = in.flag("loaded_ok", true);
  s.veneer = in.flag("veneer", false);
  s.thumb = in.flag("thumb", false);
  s.skeletal = in.flag("skeletal", false);
  s.trampoline = in.flag("trampoline", false);
  s.isr = in.flag("isr", false);
  const Json::Value& categories = in.list("categories");
  // append_run gives the callback the shared table to extend, and the symbol keeps the run that
  // results. The callback should append to that table and touch nothing already in it.
  s.categories = model::append_run(file.categories, [&](std::vector<model::TextRef>& out) {
    for (Json::ArrayIndex j = 0; j < categories.size(); ++j)
      out.push_back(file.texts.keep(as_text(categories[j], item(in.path_of("categories"), j))));
  });
  const Json::Value& locations = in.list("locations");
  s.locations = model::append_run(file.locations, [&](std::vector<model::Location>& out) {
    for (Json::ArrayIndex j = 0; j < locations.size(); ++j)
      out.push_back(location_at(locations[j], item(in.path_of("locations"), j)));
  });
  if (in.has("function")) {
    model::Function f = read_function(JsonObject(in.value("function"), in.path_of("function"),
                                                 {"locals", "lines", "line_range", "frame_ptr_reg", "frame_size",
                                                  "register_mask", "frame_ranges", "register_saves",
                                                  "register_save_count", "loops", "branches", "returns"}));
    // The index is taken after read_function has returned and just before the record is appended,
    // so it is the position of that record.
    s.function = file.functions.size();
    file.functions.push_back(f);
  }
  return s;
}

model::Function JsonDescriptionLoader::read_function(const JsonObject& in) {
  model::ObjectFile& file = *m_file;
  model::Function f;
  if (in.has("locals")) {
    // Resolved before the shared list is touched, so a bad reference fails with nothing appended
    // to local_lists.
    std::vector<std::size_t> locals = m_symbol_ids.resolve_list(in.value("locals"), in.path_of("locals"));
    // Keeps the symbol out of the default list of globals, even when its scope was not given and
    // therefore reads as global.
    for (std::size_t l : locals) m_is_local[l] = true;
    f.locals = model::append_run(file.local_lists, [&](std::vector<std::size_t>& out) {
      out.insert(out.end(), locals.begin(), locals.end());
    });
  }
  const Json::Value& lines = in.list("lines");
  // The rows themselves go into line_rows; the function refers to them through a second table of
  // spans.
  model::Run rows = model::append_run(file.line_rows, [&](std::vector<model::LineRow>& out) {
    for (Json::ArrayIndex j = 0; j < lines.size(); ++j) {
      JsonObject e(lines[j], item(in.path_of("lines"), j), {"line", "address", "column", "file", "further"});
      model::LineRow row;
      row.line = e.i32("line", 0);
      row.address = e.u64("address", 0);
      row.column = e.i32("column", 0);
      row.file = line_file(kept(file.texts, e.text("file")));
      row.further = e.i32("further", 0);
      out.push_back(row);
    }
  });
  // A function described here has one span for all its rows, or none when it has no rows, so no
  // empty span is stored.
  f.line_spans = model::append_run(file.line_spans, [&](std::vector<model::Run>& out) {
    if (rows.count) out.push_back(rows);
  });
  if (in.has("line_range")) {
    const Json::Value& range = in.list("line_range");
    if (range.size() != 2) in.fail("line_range", "expected [first, last]");
    // The flag separates a stated range from an absent one, whose line numbers say nothing.
    f.has_line_range = true;
    f.first_line = static_cast<int>(as_integer(range[0], in.path_of("line_range") + "[0]", INT_MIN, INT_MAX));
    f.last_line = static_cast<int>(as_integer(range[1], in.path_of("line_range") + "[1]", INT_MIN, INT_MAX));
  }
  f.frame_ptr_reg = in.i32("frame_ptr_reg", 0);
  f.frame_size = in.u32("frame_size", 0);
  f.register_mask = in.u32("register_mask", 0);
  const Json::Value& frames = in.list("frame_ranges");
  f.frame_ranges = model::append_run(file.frame_ranges, [&](std::vector<model::FrameRange>& table) {
    for (Json::ArrayIndex j = 0; j < frames.size(); ++j) {
      JsonObject r(frames[j], item(in.path_of("frame_ranges"), j), {"start", "end", "return_address", "prev_frame_ptr"});
      model::FrameRange out;
      out.start = r.u64("start", 0);
      out.end = r.u64("end", 0);
      // Both places are optional: a missing or null one is stored as 0, which leaves the range
      // itself valid.
      out.return_address = optional_place(r, "return_address", file);
      out.prev_frame_ptr = optional_place(r, "prev_frame_ptr", file);
      table.push_back(out);
    }
  });
  const Json::Value& saves = in.list("register_saves");
  f.register_saves = model::append_run(file.register_saves, [&](std::vector<model::RegisterSave>& table) {
    for (Json::ArrayIndex j = 0; j < saves.size(); ++j) {
      JsonObject r(saves[j], item(in.path_of("register_saves"), j), {"start", "end", "register", "location"});
      model::RegisterSave out;
      out.start = r.u64("start", 0);
      out.end = r.u64("end", 0);
      out.reg = r.i32("register", 0);
      out.location = optional_place(r, "location", file);
      table.push_back(out);
    }
  });
  // Stated apart from the list above and not compared with it, so a description can give a count
  // that differs from the saves it lists.
  if (in.has("register_save_count")) {
    f.has_register_save_count = true;
    f.register_save_count = in.i32("register_save_count", 0);
  }
  if (in.has("loops")) {
    // Loops were read before the symbols, but the lookup needs only their ids. The function stores
    // indexes into the file's loops, so several functions can refer to the same one.
    std::vector<std::size_t> loops = m_loop_ids.resolve_list(in.value("loops"), in.path_of("loops"));
    f.loops = model::append_run(file.loop_lists, [&](std::vector<std::size_t>& out) {
      out.insert(out.end(), loops.begin(), loops.end());
    });
  }
  const Json::Value& branches = in.list("branches");
  f.branches = model::append_run(file.branches, [&](std::vector<model::Branch>& out) {
    for (Json::ArrayIndex j = 0; j < branches.size(); ++j)
      out.push_back(read_branch(JsonObject(branches[j], item(in.path_of("branches"), j), {"address", "target", "fails"}),
                                file.texts));
  });
  const Json::Value& returns = in.list("returns");
  f.returns = model::append_run(file.returns, [&](std::vector<model::Branch>& out) {
    for (Json::ArrayIndex j = 0; j < returns.size(); ++j)
      out.push_back(read_branch(JsonObject(returns[j], item(in.path_of("returns"), j), {"address", "fails"}),
                                file.texts));
  });
  return f;
}

// Fills the file-wide lists. A list in the description is taken as it is, even when empty; without
// one, globals, udts and typedefs are worked out from the finished symbols and types, in table
// order.
void JsonDescriptionLoader::read_lists(const JsonObject& top) {
  model::ObjectFile& f = *m_file;
  if (top.has("globals")) {
    f.globals = m_symbol_ids.resolve_list(top.value("globals"), "globals");
  } else {
    for (std::size_t i = 0; i < f.symbols.size(); ++i) {
      // An explicit "global" wins in both directions. Otherwise a symbol is global unless some
      // function lists it among its locals or its own scope is local. A static symbol is therefore
      // included, and a local of global scope is left out unless it says "global": true.
      bool global = m_global_flag_given[i] ? m_global_flag[i]
                                           : !m_is_local[i] && f.symbols[i].scope != kvx_scope_local;
      if (global) f.globals.push_back(i);
    }
  }
  if (top.has("udts")) {
    f.udts = m_type_ids.resolve_list(top.value("udts"), "udts");
  } else {
    // Selects by a range of kinds, so it depends on the numbering from tpk_enum to tpk_class: a
    // kind given a number in between would be taken in as well.
    for (std::size_t i = 0; i < f.types.size(); ++i)
      if (f.types[i].kind >= tpk_enum && f.types[i].kind <= tpk_class) f.udts.push_back(i);
  }
  if (top.has("typedefs")) {
    f.typedefs = m_type_ids.resolve_list(top.value("typedefs"), "typedefs");
  } else {
    for (std::size_t i = 0; i < f.types.size(); ++i)
      if (f.types[i].kind == tpk_typedef) f.typedefs.push_back(i);
  }
  const Json::Value& files = top.list("files");
  for (Json::ArrayIndex i = 0; i < files.size(); ++i) {
    JsonObject in(files[i], item("files", i), {"name", "functions"});
    model::SourceFile out;
    // The name is required here, and unlike most texts in this loader it is stored directly
    // instead of going through the text pool.
    out.name = in.required_text("name");
    // Functions are given as references to symbols, so they can be resolved only by the ids or
    // names of the symbol list.
    if (in.has("functions")) out.functions = m_symbol_ids.resolve_list(in.value("functions"), in.path_of("functions"));
    f.files.push_back(std::move(out));
  }
  const Json::Value& mappings = top.list("register_mappings");
  for (Json::ArrayIndex i = 0; i < mappings.size(); ++i) {
    JsonObject in(mappings[i], item("register_mappings", i), {"name", "number"});
    f.register_mappings.push_back({kept(f.texts, in.text("name")), in.i32("number", 0)});
  }
}

// Both lists keep the order of the description, and equal numbers or values are neither merged nor
// refused here. An entry without a text is an error, whereas missing numbers read as 0 and a
// missing flag as false.
void JsonDescriptionLoader::read_texts(const JsonObject& texts) {
  const Json::Value& numbered = texts.list("numbered");
  for (Json::ArrayIndex i = 0; i < numbered.size(); ++i) {
    JsonObject in(numbered[i], item(texts.path_of("numbered"), i), {"number", "text"});
    m_file->numbered_texts.emplace_back(in.u32("number", 0), in.required_text("text"));
  }
  const Json::Value& flagged = texts.list("flagged");
  for (Json::ArrayIndex i = 0; i < flagged.size(); ++i) {
    JsonObject in(flagged[i], item(texts.path_of("flagged"), i), {"value", "flag", "value2", "text"});
    m_file->flagged_texts.push_back(
        {in.u64("value", 0), in.flag("flag", false), in.u64("value2", 0), in.required_text("text")});
  }
}

// Records what a load should report and, if asked, how it should fail. Nothing is raised here for
// a valid "fail" entry: it is stored in the file for whoever carries out the load.
void JsonDescriptionLoader::read_load(const JsonObject& load) {
  const Json::Value& events = load.list("events");
  for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
    JsonObject in(events[i], item(load.path_of("events"), i), {"step", "percent", "warning"});
    // Counts the keys without a value; exactly two of the three must be missing. An event with
    // "percent" alone gives 2 and passes, an empty one gives 3, and one with both step and percent
    // gives 1.
    if (in.value("step").isNull() + in.value("percent").isNull() + in.value("warning").isNull() != 2)
      fail_at(in.path(), "an event is one of step, percent, warning");
    model::LoadEvent event;
    if (in.has("step")) {
      event.kind = model::LoadEvent::kStep;
      event.text = in.required_text("step");
    } else if (in.has("percent")) {
      event.kind = model::LoadEvent::kPercent;
      event.percent = in.i32("percent", 0);
    } else {
      event.kind = model::LoadEvent::kWarning;
      event.text = in.required_text("warning");
    }
    m_file->load_events.push_back(std::move(event));
  }
  if (load.has("fail")) {
    JsonObject in(load.value("fail"), load.path_of("fail"), {"code", "text"});
    // Both parts of a failure have defaults, so an empty "fail" object is enough to ask for one.
    int code = in.i32("code", kvx_err_injected);
    // Zero is refused because an injected failure has to carry a number that can be told from
    // success.
    if (code == 0) in.fail("code", "an injected failure needs a non-zero number");
    m_file->injected_failure = std::make_pair(code, in.text("text").value_or("injected load failure"));
  }
}

}  // namespace json
}  // namespace objscope
