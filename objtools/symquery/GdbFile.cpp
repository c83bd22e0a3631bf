/*
 * Owns the reader of one object file and answers name lookups on what it read. Loading creates the
 * reader and keeps the file information it returns; every lookup goes through that pointer or the
 * reader's type package and fails while no file is loaded. Types are found by comparing name ids
 * over a list, symbols by asking the reader's own finders in turn.
 */
#include "GdbFile.h"

#include "CommandFileTexts.h"

namespace kvx {
namespace gdb {

namespace {

// Building a std::string from a null pointer is undefined, so null becomes the empty text here.
std::string text_or_empty(const char* text) { return text ? text : ""; }

// The symbol finders, in the order they are asked.
int (Ckvx_file_info::*const kSymbolFinders[])(const char*, kvx_sym&) = {
    &Ckvx_file_info::find_func_by_name,
    &Ckvx_file_info::find_nonvoid_var_by_name,
    &Ckvx_file_info::find_label_by_name,
};

// The name id the reader gives a name no type has.
constexpr int kUnknownNameId = -1;

}  // namespace

// One of the type package's named lists: user-defined types or typedefs.
struct File::TypeList {
  // All three take or bound the same index, so one TypeList must not mix functions of different
  // lists.
  int (Ckvx_type_package::*count)();
  int (Ckvx_type_package::*name_id)(int);
  kvx_type (Ckvx_type_package::*get)(int);
};

File::~File() = default;

bool File::load_symbol_file(const std::string& path, std::string& message) {
  // Runs first so that a failed load leaves no information from the previous file behind.
  unload_symbol_file();
  m_path = path;
  m_reader = std::make_unique<Ckorvex>(nullptr);
  m_file_info = m_reader->read_object_file(m_path.c_str());
  if (m_file_info) return true;
  const char* text = nullptr;
  m_reader->get_kvx_error_msg(text);
  message = text_or_empty(text);
  return false;
}

void File::unload_symbol_file() {
  // Cleared before the reader goes, because the pointer refers to what the reader read and would
  // dangle.
  m_file_info = nullptr;
  m_reader.reset();
}

Ckvx_type_package* File::type_package() const { return m_reader ? m_reader->get_type_package() : nullptr; }

bool File::find_in_type_list(const TypeList& list, const std::string& name, kvx_type& type) const {
  type = 0;
  Ckvx_type_package* package = type_package();
  Ckvx_name_table* names = m_file_info ? m_file_info->get_name_table() : nullptr;
  if (!package || !names) return false;
  // The text is looked up once; the loop then compares integers only.
  int id = names->get_name_id(name.c_str());
  // An unknown name must not match a type that has no name.
  if (id == kUnknownNameId) return false;
  int count = (package->*list.count)();
  for (int i = 0; i < count; ++i) {
    if ((package->*list.name_id)(i) == id) {
      // With several types of one name, the first in the list wins.
      type = (package->*list.get)(i);
      return true;
    }
  }
  return false;
}

bool File::find_udt(const std::string& name, kvx_type& type) const {
  static const TypeList kUdts = {&Ckvx_type_package::get_num_udts, &Ckvx_type_package::get_udt_name_id,
                                 &Ckvx_type_package::get_udt};
  return find_in_type_list(kUdts, name, type);
}

bool File::find_typedef(const std::string& name, kvx_type& type) const {
  static const TypeList kTypedefs = {&Ckvx_type_package::get_num_typedefs,
                                     &Ckvx_type_package::get_typedef_name_id, &Ckvx_type_package::get_typedef};
  return find_in_type_list(kTypedefs, name, type);
}

bool File::find_symbol_by_name(const std::string& name, kvx_sym& symbol, std::string& message) const {
  symbol = 0;
  if (!m_file_info) {
    message = kNoSymbolFileLoaded;
    return false;
  }
  bool found = false;
  for (auto finder : kSymbolFinders) {
    // Finders report a miss as -1. The first hit ends the search, so a function hides a variable
    // of the same name.
    if ((m_file_info->*finder)(name.c_str(), symbol) != -1) {
      found = true;
      break;
    }
  }
  if (!found) {
    message = "No symbol \"" + name + "\" in current context";
    return false;
  }
  // A finder may hit a symbol whose two names both differ from the request. That counts as a
  // failure, though `symbol` stays set.
  if (name == text_or_empty(m_file_info->get_sym_name(symbol)) ||
      name == text_or_empty(m_file_info->get_sym_second_name(symbol)))
    return true;
  message = "found symbol \"" + name + "\"";
  return false;
}

SymbolRef File::find_symbol_ref(const std::string& name, std::string& message) const {
  kvx_sym symbol = 0;
  if (!find_symbol_by_name(name, symbol, message)) return SymbolRef();
  return SymbolRef{m_file_info, symbol};
}

}  // namespace gdb
}  // namespace kvx
