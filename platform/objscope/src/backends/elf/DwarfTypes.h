// Builds model types from DWARF type entries.  Equal types of different
// compilation units become one (a named struct, class, union or enum by
// its kind, name, size and member names; every other type by what it is
// made of), and declarations are resolved to a definition of the same kind
// and name at the end, so each type is listed once.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/elf/DwarfDie.h"
#include "model/ObjectModel.h"

namespace objscope {
namespace elf {

class DwarfTypes {
 public:
  DwarfTypes(model::ObjectFile& file, int address_bytes) : m_file(file), m_address_bytes(address_bytes) {}

  // The type an entry's DW_AT_type names (void when it has none).
  std::size_t type_of(Dwarf_Die* die);
  // The type of a type entry.
  std::size_t type(Dwarf_Die* die);
  // The function type of a subprogram or subroutine type entry.
  std::size_t function_type(Dwarf_Die* die);
  // A unit in C++ makes the names of derived types untagged ("Shape *"
  // rather than "class Shape *").
  void note_language(Dwarf_Die* unit);
  // Resolves declarations, fills the UDT and typedef lists and names the
  // types that DWARF leaves unnamed: pointers, arrays, functions and
  // qualified types by their C spelling, anonymous UDTs "<unnamed>".
  void finish();

 private:
  std::size_t build(Dwarf_Die* die);
  std::size_t udt(Dwarf_Die* die, int kind);
  std::size_t array(Dwarf_Die* die);
  std::size_t base(Dwarf_Die* die);
  void members(Dwarf_Die* die, model::Type& out);
  std::size_t intern(model::Type type, const std::string& key);
  std::size_t void_type();
  std::string key_of(const model::Type& t) const;

  model::ObjectFile& m_file;
  int m_address_bytes;
  int m_depth = 0;
  bool m_cplusplus = false;
  std::size_t m_void = model::kNone;
  std::unordered_map<Dwarf_Off, std::size_t> m_by_entry;
  std::unordered_map<std::string, std::size_t> m_by_key;
  std::vector<std::size_t> m_declarations;
};

}  // namespace elf
}  // namespace objscope
