// The type side of the dump: UDT and typedef lists, the detail of one type,
// display names, parameter lines and demangle lines.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DumpContext.h"

namespace objlister {

class TypePrinter {
 public:
  explicit TypePrinter(DumpContext& context) : m_context(context) {}

  void dump_udts();
  void dump_typedefs();
  void dump_type_detail(kvx_type type);
  // The display text of a type; flag 1 asks enums for their tagged form.
  const char* type_display_name(kvx_type type, int flag);
  // The same for a type whose kind the caller has asked already.
  const char* type_display_name(kvx_type type, int flag, int kind);
  void print_parameters(kvx_type function_type, const char* prefix);
  void print_demangled_name(const char* name, const char* lead, const char* prefix);
  // The address of the first global of that name (or second name), -1
  // when none has one.
  std::uint64_t find_global_symbol_address(const char* name);
  // The stripped type, and when that is a pointer the stripped type it points to.
  kvx_type stripped_target(kvx_type type);

 private:
  void dump_data_members(kvx_type type);
  void dump_member_functions(kvx_type type);
  void dump_base_classes(kvx_type type);
  // Each record's header (with its position) and the detail of its type.
  template <typename Record>
  void dump_details(const std::vector<Record>& records, const char* header);

  DumpContext& m_context;
  // The position of the first global of each name and second name, for
  // find_global_symbol_address; built when first asked, for the file it
  // was built for.
  const kvx::Ckvx_file_info* m_indexed_file = nullptr;
  std::unordered_map<std::string_view, int> m_first_global;
};

}  // namespace objlister
