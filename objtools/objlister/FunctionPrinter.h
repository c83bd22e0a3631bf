// The detail written after every function symbol: parameters, locals, stack
// frame, flags, categories, register saves, loops, branches, returns and
// the line-number table.
#pragma once

#include <cstdint>

#include "DumpContext.h"

namespace objlister {

class SymbolPrinter;
class TypePrinter;

class FunctionPrinter {
 public:
  FunctionPrinter(DumpContext& context, TypePrinter& types, SymbolPrinter& symbols)
      : m_context(context), m_types(types), m_symbols(symbols) {}

  // type: the function's type; low and high: the bounds of its lexical
  // range as the symbol list read them (all ones and 0 without a location).
  void dump_function_details(kvx_sym function, kvx_type type, std::uint64_t low, std::uint64_t high);
  // Written directly to standard output, never silenced.
  void dump_loop(kvx_loop loop, int indent, int number, int depth);
  void dump_line_table(kvx_sym function);
  void dump_register_save_info(kvx_sym function);

 private:
  void dump_locals(kvx_sym function);
  void dump_frame_ranges(kvx_sym function);
  void dump_flags_and_categories(kvx_sym function);
  void dump_control_flow(kvx_sym function);

  DumpContext& m_context;
  TypePrinter& m_types;
  SymbolPrinter& m_symbols;
  int m_nesting = 0;  // listings of locals currently open
};

}  // namespace objlister
