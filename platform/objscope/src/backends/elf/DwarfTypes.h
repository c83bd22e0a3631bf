// Builds model types from DWARF type entries.  Equal types of different
// compilation units become one: a named struct, class, union or enum when
// its kind, scoped name, size and members (their names, offsets, values
// and the types they have, named types compared by their scoped names)
// agree; every other type by what it is made of.  Declarations are
// resolved to a definition of the same kind and scoped name at the end, so
// each type is listed once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/elf/DwarfDie.h"
#include "backends/elf/DwarfScopes.h"
#include "model/ObjectModel.h"

namespace objscope {
namespace elf {

class DwarfTypes {
 public:
  DwarfTypes(model::ObjectFile& file, int address_bytes, bool big_endian)
      : m_file(file), m_address_bytes(address_bytes), m_big_endian(big_endian) {}

  // The type an entry's DW_AT_type names (void when it has none).
  std::size_t type_of(Dwarf_Die* die);
  // The type of a type entry.
  std::size_t type(Dwarf_Die* die);
  // The function type of a subprogram or subroutine type entry.
  std::size_t function_type(Dwarf_Die* die);
  // Whether entries of the tag are types the reader lists or builds on:
  // base types, structs, classes, unions, enums and typedefs.
  static bool declares_type(int tag);
  // The types of a type unit, which nothing else may refer to.
  void read_unit_types(Dwarf_Die* scope);
  // An entry's name with its C++ scope ("geo::Shape::count"), none when
  // it has no name.
  std::optional<std::string> scoped_name(Dwarf_Die* die) { return m_scopes.scoped_name(die); }
  // A unit in C++ makes the names of derived types untagged ("Shape *"
  // rather than "class Shape *").
  void note_language(Dwarf_Die* unit);
  // Resolves declarations, fills the UDT and typedef lists and names the
  // types that DWARF leaves unnamed: anonymous UDTs "<unnamed>", pointers,
  // arrays, functions and qualified types by their C spelling.
  void finish();

 private:
  std::size_t build(Dwarf_Die* die);
  std::size_t udt(Dwarf_Die* die, int kind);
  std::size_t array(Dwarf_Die* die);
  std::size_t base(Dwarf_Die* die);
  std::size_t derived(Dwarf_Die* die, int tag);
  void members(Dwarf_Die* die, model::Type& out);
  void nested_types(Dwarf_Die* die);
  model::Member data_member(Dwarf_Die* die, int fallback_access);
  model::MemberFunction member_function(Dwarf_Die* die, int fallback_access);
  std::string member_key(Dwarf_Die* die);
  std::string describe_type_of(Dwarf_Die* die);
  std::size_t intern(model::Type type, const std::string& key);
  std::size_t void_type();
  std::string key_of(const model::Type& t);
  // A name in a merge key: a number of its own, so long C++ names are not
  // repeated (or spelled) for every key that holds them.
  std::string name_key(const DwarfScopes::Name& name);

  model::ObjectFile& m_file;
  int m_address_bytes;
  bool m_big_endian;
  int m_depth = 0;
  bool m_cplusplus = false;
  std::size_t m_void = model::kNone;
  DwarfScopes m_scopes;
  std::unordered_map<std::uint64_t, std::size_t> m_by_entry;  // by dwarf::entry_key
  std::unordered_map<std::string, std::size_t> m_by_key;
  std::unordered_map<std::string, std::size_t> m_name_ids;
  std::vector<std::size_t> m_declarations;
};

}  // namespace elf
}  // namespace objscope
