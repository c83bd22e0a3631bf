// Symbol lists: the globals and, through the same operation, the locals of a
// function; the location text; register mappings; the sorted lists.
#pragma once

#include <vector>

#include "DumpContext.h"

namespace objlister {

class FunctionPrinter;
class TypePrinter;

class SymbolPrinter {
 public:
  SymbolPrinter(DumpContext& context, TypePrinter& types, FunctionPrinter& functions)
      : m_context(context), m_types(types), m_functions(functions) {}

  // Lists the locals of current_scope, or the globals when it is none.
  void dump_symbols(const char* prefix);
  // One line: a register, a register-indirect place, an address or a place
  // relative to the canonical frame address; nothing for a location of none
  // of these.
  void print_location(kvx::Ckvx_location* location);
  void dump_register_mappings();
  void dump_sorted_symbol_lists();

 private:
  void dump_symbol(kvx_sym symbol, const char* name, int position, const char* prefix);
  void dump_locations(kvx_sym symbol, bool is_function, const char* prefix, std::uint64_t& low, std::uint64_t& high);
  void print_type_line(kvx_type type, int kind, const char* prefix);
  void dump_variable_udt(kvx_type type);
  void print_address_list_line(const char* name, kvx_sym symbol);
  void dump_demangled_list(const char* title, int count, kvx_sym (kvx::Ckvx_file_info::*get)(int));
  std::vector<kvx_sym> global_list();

  DumpContext& m_context;
  TypePrinter& m_types;
  FunctionPrinter& m_functions;
};

}  // namespace objlister
