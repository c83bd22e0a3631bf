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
#include <vector>

#include "backends/elf/DwarfAttributes.h"
#include "backends/elf/DwarfDie.h"
#include "backends/elf/DwarfScopes.h"
#include "model/HashIndex.h"
#include "model/ObjectModel.h"

namespace objscope {
namespace elf {

class DwarfTypes {
 public:
  DwarfTypes(model::ObjectFile& file, int address_bytes, bool big_endian)
      : m_file(file), m_address_bytes(address_bytes), m_big_endian(big_endian) {}

  // The type an entry's DW_AT_type names (void when it has none).
  std::size_t type_of(dwarf::Attributes& entry);
  // The type of a type entry.
  std::size_t type(Dwarf_Die* die);
  // The function type of a subprogram or subroutine type entry.
  // `children`, when given, are the entry's.
  std::size_t function_type(dwarf::Attributes& entry, dwarf::ChildList* children = nullptr);
  // Whether entries of the tag are types the reader lists or builds on:
  // base types, structs, classes, unions, enums and typedefs.
  static bool declares_type(int tag);
  // The types of a type unit, which nothing else may refer to.
  void read_unit_types(Dwarf_Die* scope);
  // An entry's name with its C++ scope ("geo::Shape::count"), none when
  // it has no name; the text lasts until the next name is spelled.
  std::optional<std::string_view> scoped_name(dwarf::Attributes& entry) { return m_scopes.scoped_name(entry); }
  // A unit in C++ makes the names of derived types untagged ("Shape *"
  // rather than "class Shape *").
  void note_language(Dwarf_Die* unit);
  // Resolves declarations, fills the UDT and typedef lists and names the
  // types that DWARF leaves unnamed: anonymous UDTs "<unnamed>", pointers,
  // arrays, functions and qualified types by their C spelling.
  void finish();

 private:
  std::size_t build(Dwarf_Die* die);
  std::size_t udt(dwarf::Attributes& entry, int kind);
  std::size_t array(dwarf::Attributes& entry);
  std::size_t base(dwarf::Attributes& entry);
  std::size_t derived(dwarf::Attributes& entry, int tag);
  void members(dwarf::ChildList& children, model::Type& out);
  void nested_types(dwarf::ChildList& children);
  model::Member data_member(dwarf::Attributes& entry, int fallback_access);
  model::MemberFunction member_function(dwarf::Attributes& entry, int fallback_access);
  // Appends to a UDT's key what its data members, bases and enumerators are.
  void member_key(dwarf::ChildList& children, std::string& key);
  void describe_type_of(dwarf::Attributes& entry, std::string& out);
  std::size_t add_type(model::Type type);
  std::size_t void_type();
  // The type entry's type, kNoType when it has none yet; note_entry gives
  // it one (when it has none).
  std::uint32_t entry_type(std::uint64_t entry, std::uint64_t hash) const;
  void note_entry(Dwarf_Die* die, std::size_t index);
  // A name in a merge key: a number of its own, so long C++ names are not
  // repeated (or spelled) for every key that holds them.
  std::uint32_t name_id(const DwarfScopes::Name& name);
  std::uint32_t own_name_id(const model::Type& t);
  // The entries of the lists being read wait on stacks: the types an entry
  // refers to are read (and their own lists taken off the top) before the
  // next entry, so the entries of one type stay together.
  struct Pending {
    std::vector<model::Member> members;
    std::vector<model::MemberFunction> member_functions;
    std::vector<model::BaseClass> bases;
    std::vector<model::Enumerator> enumerators;
    std::vector<model::Parameter> parameters;
  };
  // Where each stack's top is.
  struct Marks {
    std::size_t members, member_functions, bases, enumerators, parameters;
  };
  Marks marks() const;
  // Moves the entries above `from` to the file's tables as `type`'s lists.
  void take_lists(model::Type& type, const Marks& from);
  // Parameters waiting on their stack, from a mark to the top.
  class ParameterRange {
   public:
    ParameterRange(const std::vector<model::Parameter>& stack, std::size_t from)
        : m_begin(stack.data() + from), m_size(stack.size() - from) {}
    const model::Parameter* begin() const { return m_begin; }
    const model::Parameter* end() const { return m_begin + m_size; }
    std::size_t size() const { return m_size; }

   private:
    const model::Parameter* m_begin;
    std::size_t m_size;
  };
  // Types other than UDTs are the same when what they are made of and the
  // name number of their key agree.
  static std::uint64_t made_of_hash(const model::Type& t, const ParameterRange& parameters, std::uint32_t name);
  bool same_make(std::size_t index, const model::Type& b, const ParameterRange& parameters) const;
  std::uint32_t find_made(const model::Type& type, const ParameterRange& parameters, std::uint32_t name,
                          std::uint64_t hash) const;
  // The type made of what `type` is (its parameters those above
  // `from`), listed when new.
  std::size_t intern(model::Type type, std::uint32_t name, const Marks& from);
  std::uint32_t find_udt(const std::string& key, std::uint64_t hash) const;
  void add_udt(const std::string& key, std::uint64_t hash, std::size_t index);

  static constexpr std::uint32_t kNoType = 0xFFFFFFFF;
  static constexpr std::uint32_t kNoName = 0xFFFFFFFF;

  model::ObjectFile& m_file;
  int m_address_bytes;
  bool m_big_endian;
  int m_depth = 0;
  bool m_cplusplus = false;
  std::size_t m_void = model::kNone;
  DwarfScopes m_scopes;
  // The types of entries, by dwarf::entry_key.
  struct Entry {
    std::uint64_t key;
    std::uint32_t type;
  };
  model::HashIndex<Entry> m_by_entry;
  // The names of keys by number: a scope prefix's number and the entry's
  // own name (libdw's text, which lasts as long as the load).
  struct NameParts {
    std::uint32_t prefix;
    const char* own;
    std::size_t size;
  };
  std::vector<NameParts> m_names;
  model::HashIndex<std::uint32_t> m_name_ids;
  // Types other than UDTs by what they are made of, with the name number
  // of each type's key.
  model::HashIndex<std::uint32_t> m_made_of;
  std::vector<std::uint32_t> m_type_names;
  // UDTs by their keys, which are kept one after the other in one text.
  struct UdtKey {
    std::size_t offset, size;
    std::uint32_t type;
  };
  std::string m_udt_key_text;
  model::HashIndex<UdtKey> m_udt_keys;
  std::string m_key;  // the UDT key being built
  Pending m_pending;
  std::vector<std::size_t> m_declarations;
  std::vector<Dwarf_Die> m_children;  // the stack of the child lists being walked
};

}  // namespace elf
}  // namespace objscope
