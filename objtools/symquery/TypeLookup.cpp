/*
 * Tries types, then typedefs, then symbols, so a type hides a symbol of its name; only the symbol
 * step can set `message`.
 */
#include "TypeLookup.h"

TypeRef lookup_type(const kvx::gdb::File& file, const std::string& name, std::string& message) {
  kvx_type type = 0;
  bool found = file.find_udt(name, type) || file.find_typedef(name, type);
  if (!found) {
    kvx_sym symbol = 0;
    found = file.find_symbol_by_name(name, symbol, message);
    if (found) type = file.file_info()->get_sym_type(symbol);
  }
  if (!found) return TypeRef();
  return TypeRef{file.file_info(), file.type_package(), type};
}
