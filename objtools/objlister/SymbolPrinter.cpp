/*
 * Prints the symbols of the current scope, or the global ones when no scope is set, and for each
 * its name, kind, section, locations, type and size. dump_symbols picks the list and numbers the
 * entries, and dump_symbol writes one entry, handing type names to m_types and function bodies to
 * m_functions. The locations must be read before the function details, which receive the address
 * range found there. The register mappings and the sorted symbol lists are separate listings that
 * do not depend on the current scope. The file, the options and the output are shared through
 * m_context.
 */
#include "SymbolPrinter.h"

#include <cstring>
#include <string>
#include <vector>

#include "FunctionPrinter.h"
#include "NameTables.h"
#include "SortOrders.h"
#include "TypePrinter.h"

namespace objlister {

namespace {

// Serves both as the upper end of an unlimited address range and as the address shown for a symbol
// that has none.
constexpr std::uint64_t kAllOnes = ~std::uint64_t(0);

bool is_mode_indicator(const char* name) { return std::strcmp(name, "$CODE16") == 0 || std::strcmp(name, "$CODE32") == 0; }

// Where a fake type name (".fake" first, else ".tg") starts in a display
// name, and where its marker word and the digits after it end.
bool find_fake_name(const std::string& text, std::size_t& begin, std::size_t& end) {
  // The whole text is searched for ".fake" before ".tg" is tried, so a ".fake" wins even when a
  // ".tg" stands earlier. In "struct .fake12 *" begin is 7 and end is 14, just past the digits.
  // When neither is found begin is left at npos and must not be used.
  const char* const markers[] = {".fake", ".tg"};
  for (const char* marker : markers) {
    begin = text.find(marker);
    if (begin == std::string::npos) continue;
    end = begin + std::strlen(marker);
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return true;
  }
  return false;
}

}  // namespace

// Returns the handles in the file's own order, or by name and address under --sort. Names and
// addresses are gathered into records first, so that the comparisons need not ask the reader
// again.
std::vector<kvx_sym> SymbolPrinter::global_list() {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  int count = file.get_num_global_syms();
  std::vector<kvx_sym> symbols;
  if (count <= 0) return symbols;
  if (!m_context.options.sort) {
    symbols.reserve(count);
    for (int i = 0; i < count; ++i) symbols.push_back(file.get_global_sym(i));
    return symbols;
  }
  std::vector<symbol_record> records(count);
  for (int i = 0; i < count; ++i) {
    symbol_record& r = records[i];
    r.handle = file.get_global_sym(i);
    r.name = text_or_empty(file.get_sym_name(r.handle));
    // Without an address location r.address keeps its initial 0, which sort_symbols does not look
    // at because has_address is false.
    r.has_address = first_location_address(file, r.handle, r.address);
  }
  sort_symbols(records);
  for (const symbol_record& r : records) symbols.push_back(r.handle);
  return symbols;
}

// A non-zero current_scope selects that scope's locals, which --sort does not affect; zero selects
// the globals.
void SymbolPrinter::dump_symbols(const char* prefix) {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  kvx_sym scope = m_context.current_scope;
  int count = scope ? file.get_num_local_syms(scope) : file.get_num_global_syms();
  if (count <= 0) return;
  std::vector<kvx_sym> globals;
  if (!scope) globals = global_list();
  int skipped = 0;
  for (int idx = 0; idx < count; ++idx) {
    // The locals are fetched by index each time: a nested listing may run
    // between two of them.
    kvx_sym symbol = scope ? file.get_local_sym(scope, idx) : globals[idx];
    const char* name = text_or_empty(file.get_sym_name(symbol));
    if (!m_context.options.show_thumb && is_mode_indicator(name)) {
      // idx still advances past a skipped indicator, so the printed numbers keep their gaps: if
      // entry 1 is skipped, "Symbol 0" is followed by "Symbol 2". Under --sort the number is the
      // place in the sorted list, not the file's index.
      ++skipped;
      continue;
    }
    dump_symbol(symbol, name, idx, prefix);
  }
  if (skipped > 0) m_context.dump_printf("%s  Number skipped (16/32 bit indicators): %d\n", prefix, skipped);
}

// Two separate tests for a function are used here: the kind of the type decides on the "()", the
// location layout and the function details, while the symbol type decides whether the name is
// demangled.
void SymbolPrinter::dump_symbol(kvx_sym symbol, const char* name, int position, const char* prefix) {
  const dump_options& o = m_context.options;
  kvx::Ckvx_file_info& file = *m_context.file_info;
  kvx_type type = file.get_sym_type(symbol);
  int kind = m_context.types.kind(type);
  bool is_function = kind == tpk_function;
  m_context.dump_printf("%s  Symbol %d:\n", prefix, position);
  m_context.dump_printf("%s    name: %s", prefix, name);
  m_context.dump_printf(is_function ? "()\n" : "\n");
  if (!file.is_loaded_ok(symbol)) m_context.direct_printf("%s    Error: this symbol did not load correctly.\n", prefix);
  int symbol_type = file.get_symbol_type(symbol);
  if (o.demangle_funcs_udts && (o.demangle_all_syms || symbol_type == kvx_function))
    m_types.print_demangled_name(name, "    ", prefix);
  m_context.dump_printf("%s    symbol type: %s\n", prefix, symbol_type_name(symbol_type));
  m_context.dump_printf("%s    scope type: %s\n", prefix, scope_type_name(file.get_scope_type(symbol)));
  if (const char* static_file = file.get_static_file_name(symbol))
    m_context.dump_printf("%s    Static symbol in file: %s\n", prefix, static_file);
  m_context.dump_printf("%s    section: %u\n", prefix, file.get_sym_section(symbol));
  if (symbol_type == kvx_abs_symbol)
    m_context.dump_printf("%s    absolute value: %d\n", prefix, static_cast<int>(low32(file.get_sym_value(symbol))));
  // The range starts inverted, low above high, and dump_locations leaves it so when the symbol has
  // no location. dump_function_details then receives this empty range.
  std::uint64_t low = kAllOnes;
  std::uint64_t high = 0;
  dump_locations(symbol, is_function, prefix, low, high);
  print_type_line(type, kind, prefix);
  if (o.details || o.type_ptrs)
    m_context.dump_printf("%s    stripped type pointer: 0x%x\n", prefix, low32(m_types.stripped_target(type)));
  m_context.dump_printf("%s    size: %d\n", prefix, m_context.types.size_in_bits(type));
  if (is_function) m_functions.dump_function_details(symbol, type, low, high);
  if (o.dvt) dump_variable_udt(type);
}

// low and high carry the range of the last location read back to dump_symbol; with several
// locations the earlier ranges are overwritten.
void SymbolPrinter::dump_locations(kvx_sym symbol, bool is_function, const char* prefix, std::uint64_t& low,
                                   std::uint64_t& high) {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  int count = file.get_num_locations(symbol);
  if (count <= 0) return;
  // For a function with a single location the range is not printed as a lexical scope; it is just
  // passed back for the function details.
  if (count == 1 && is_function) {
    file.get_location_range(symbol, 0, low, high);
    m_context.dump_printf("%s    Location: ", prefix);
    print_location(file.get_location(symbol, 0));
    return;
  }
  if (count > 1) m_context.dump_printf("%s    Number of ranges of locations: %d\n", prefix, count);
  for (int j = 0; j < count; ++j) {
    file.get_location_range(symbol, j, low, high);
    // A range from 0 to all ones sets no limit, so no scope line is written for it.
    if (low != 0 || high != kAllOnes)
      m_context.dump_printf("%s    Lexical scope of location #%d: 0x%x thru 0x%x\n", prefix, j, low32(low), low32(high));
    m_context.dump_printf("%s    Location: ", prefix);
    print_location(file.get_location(symbol, j));
  }
}

void SymbolPrinter::print_type_line(kvx_type type, int kind, const char* prefix) {
  const char* name = text_or_empty(m_types.type_display_name(type, 0, kind));
  if (m_context.options.no_fakes) {
    std::string display = name;
    std::size_t begin = 0;
    std::size_t end = 0;
    // end is at most the length of display, so display.c_str() + end is valid and gives an empty
    // text when the fake name comes last.
    if (find_fake_name(display, begin, end)) {
      m_context.dump_printf("%s    type: %s<fake name>%s\n", prefix, display.substr(0, begin).c_str(),
                            display.c_str() + end);
      return;
    }
  }
  m_context.dump_printf("%s    type: %s\n", prefix, name);
}

// Looks for a UDT in the type itself, then in its stripped form, then one step behind a pointer or
// an array. The unstripped type is tried first so that a type that already is a UDT is dumped as
// it stands. If none is found, nothing is printed, not even the heading.
void SymbolPrinter::dump_variable_udt(kvx_type type) {
  const TypeAccess& types = m_context.types;
  kvx_type udt = 0;
  kvx_type stripped = types.strip(type);
  if (types.is_udt(type)) {
    udt = type;
  } else if (types.is_udt(stripped)) {
    udt = stripped;
  } else if (types.is_pointer(stripped)) {
    kvx_type target = types.strip(types.pointee(stripped));
    if (types.is_udt(target)) udt = target;
  } else if (types.is_array(stripped)) {
    kvx_type element = types.strip(types.element(stripped));
    if (types.is_udt(element)) udt = element;
  }
  if (!udt) return;
  m_context.dump_printf("\n    Dumping the variable's UDT type:\n");
  m_types.dump_type_detail(udt);
}

// Completes the line that dump_locations began with "Location: "; each form written here supplies
// the line end.
void SymbolPrinter::print_location(kvx::Ckvx_location* location) {
  if (!location) return;
  // The first form the location has is written; the later ones are not asked.
  if (kvx::Ckvx_location::register_inf* reg = location->get_register_inf())
    m_context.dump_printf("Register # %d\n", static_cast<int>(reg->get_register()));
  else if (kvx::Ckvx_location::offset_inf* offset = location->get_offset_inf())
    m_context.dump_printf("Register Indirect: %d bytes from register # %d\n", static_cast<int>(offset->get_offset()),
                          static_cast<int>(offset->get_register()));
  else if (kvx::Ckvx_location::address_inf* address = location->get_address_inf())
    m_context.dump_printf("address 0x%x\n", low32(address->get_address()));
  else if (kvx::Ckvx_location::CFA_based_inf* cfa = location->get_CFA_based_inf())
    m_context.dump_printf("CFA based: %d bytes from CFA\n", static_cast<int>(cfa->get_offset()));
}

void SymbolPrinter::dump_register_mappings() {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  unsigned count = file.get_num_register_mappings();
  if (count == 0) return;
  m_context.dump_printf("Register Mappings:\n");
  for (unsigned i = 0; i < count; ++i) {
    // Both are set afresh for each mapping, so an entry the reader does not fill in cannot show
    // the values of the one before.
    const char* name = nullptr;
    int number = 0;
    file.get_register_mapping(i, name, number);
    m_context.dump_printf("  %s -> %d\n", text_or_empty(name), number);
  }
}

// The name comes separately from the symbol because dump_demangled_list passes a demangled one.
void SymbolPrinter::print_address_list_line(const char* name, kvx_sym symbol) {
  // A symbol without an address location shows all 32 bits set.
  std::uint64_t address = kAllOnes;
  first_location_address(*m_context.file_info, symbol, address);
  m_context.dump_printf("  %s, 0x%08x\n", text_or_empty(name), low32(address));
}

// get selects the list to walk, and count must come from the counter of that same list, since i
// runs from 0 to count - 1 without a further check. The entries keep the order in which the reader
// hands them out.
void SymbolPrinter::dump_demangled_list(const char* title, int count, kvx_sym (kvx::Ckvx_file_info::*get)(int)) {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  // The title goes through "%s" so that a percent sign in it would not be read as a conversion.
  m_context.dump_printf("%s", title);
  for (int i = 0; i < count; ++i) {
    kvx_sym symbol = (file.*get)(i);
    const char* name = file.get_sym_name(symbol);
    bool ok = false;
    const char* demangled = file.demangle_name(name, false, ok);
    // When demangling fails the symbol's own name is printed, so each symbol still gets its line.
    print_address_list_line(ok ? demangled : name, symbol);
  }
}

// Nothing is sorted here: the reader supplies each list already indexed by its order, and the
// --sort option plays no part.
void SymbolPrinter::dump_sorted_symbol_lists() {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  m_context.dump_printf("\n\nSorted Symbols List:\n\n");
  // This list has no count of its own; the first zero handle ends it.
  for (int i = 0;; ++i) {
    kvx_sym symbol = file.get_sym_by_name_index(i);
    if (!symbol) break;
    print_address_list_line(file.get_sym_name(symbol), symbol);
  }
  m_context.dump_printf("\n\nSymbols sorted by address:\n\n");
  int globals = file.get_num_global_syms();
  for (int i = 0; i < globals; ++i) {
    kvx_sym symbol = file.get_symbol_by_address_index(i);
    // Set again for each symbol, because first_location_address does not write it when there is no
    // address; such a symbol shows 0xffffffff.
    std::uint64_t address = kAllOnes;
    first_location_address(file, symbol, address);
    m_context.dump_printf("  0x%08x  %s\n", low32(address), text_or_empty(file.get_sym_name(symbol)));
  }
  dump_demangled_list("\n\nFunction Symbols sorted by demangled name:\n\n", file.get_num_funcs(),
                      &kvx::Ckvx_file_info::get_func);
  dump_demangled_list("\n\nNon-void variables Symbols sorted by demangled name:\n\n", file.get_num_nonvoid_vars(),
                      &kvx::Ckvx_file_info::get_nonvoid_var);
  dump_demangled_list("\n\nLabel Symbols sorted by demangled name:\n\n", file.get_num_labels(),
                      &kvx::Ckvx_file_info::get_label);
  m_context.dump_printf("\n\nDump the mappings of which functions are in which files:\n\n");
  int files = file.get_num_files();
  for (int i = 0; i < files; ++i) {
    m_context.direct_printf("  File: %s contains these functions:\n", text_or_empty(file.get_file_name(i)));
    int functions = file.get_num_funcs_in_file(i);
    for (int k = 0; k < functions; ++k) {
      // Starts at 0 for each entry, so a handle from the previous function is never carried over.
      kvx_sym function = 0;
      file.get_function_in_file(i, k, function);
      m_context.direct_printf("    %s\n", text_or_empty(file.get_sym_name(function)));
    }
    m_context.direct_printf("\n\n");
  }
}

}  // namespace objlister
