// The scopes that DWARF entries are declared in, spelled as the prefix gdb
// gives a C++ name: "geo::Shape::" for a member of class Shape in namespace
// geo, "(anonymous namespace)::" for an anonymous namespace, nothing at file
// level, inside a function or in C.  Each unit is scanned once, when one of
// its entries is first asked about: its namespaces and classes, and the
// functions defined among them (whose own types take no prefix), become
// nested offset ranges, so the scope of an entry is found by a search
// rather than a walk.  Only those scopes are kept, not every entry.
#pragma once

#include <elfutils/libdw.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backends/elf/DwarfAttributes.h"
#include "model/TextPool.h"

namespace objscope {
namespace elf {

class DwarfScopes {
 public:
  // The prefix of the scope the entry is declared in.  An out-of-line
  // definition or a concrete instance takes that of the entry it defines:
  // the declaration it completes, or the abstract instance it inlines.
  std::string prefix(Dwarf_Die* die);
  // The entry's name after that prefix, spelled in a text of these scopes
  // that the next spelling replaces; none when the entry has no name.
  std::optional<std::string_view> scoped_name(dwarf::Attributes& entry);
  // The same name unspelled: the number of its prefix (equal prefixes
  // have equal numbers) and the entry's own name.
  struct Name {
    std::uint32_t prefix;
    const char* own;
  };
  std::optional<Name> name_parts(dwarf::Attributes& entry);
  // The spelled name, kept in `pool`; with a `lead`, the text kept is the
  // lead then the name, and the name is its tail.
  model::TextRef spell_kept(const Name& name, model::TextPool& pool, std::string_view lead = {});
  // Whether the entry's unit is written in C++.
  bool cplusplus(Dwarf_Die* die);

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  struct Scope {
    Dwarf_Off begin, end;  // the scope's entry and the end of its children
    std::uint32_t prefix;  // index into m_prefixes
    std::uint32_t parent;  // the enclosing scope, or kNone
  };
  struct Unit {
    bool cplusplus = false;
    std::vector<Scope> scopes;  // in the order of their entries
  };
  // A prefix is its enclosing one and a piece ("Shape::"), so a long one
  // (of templates within templates) is kept once, piece by piece.
  struct Prefix {
    std::uint32_t outer;  // kNone for the empty prefix
    const char* piece;    // kept in m_pieces
  };

  Unit& unit_of(Dwarf_Die* die);
  // The prefix of `die`, whose unit is (or is being scanned into) `unit`.
  std::uint32_t prefix_of(dwarf::Attributes& entry, Unit& unit);
  void scan(Dwarf_Die* parent, Dwarf_Off end, std::uint32_t prefix, std::uint32_t scope, Unit& unit);
  std::uint32_t intern(std::uint32_t outer, const std::string& piece);
  // Appends a prefix spelled ("geo::Shape::"), piece by piece.
  void append_prefix(std::uint32_t prefix, std::string& out) const;

  std::unordered_map<const Dwarf_CU*, Unit> m_units;
  std::vector<Prefix> m_prefixes{{kNone, ""}};  // 0 is the empty prefix
  std::string m_spelling;                       // the name being spelled
  model::TextPool m_pieces;                     // each piece once
  // Prefixes by their enclosing prefix and (kept) piece.
  std::map<std::pair<std::uint32_t, const char*>, std::uint32_t> m_prefix_ids;
  int m_depth = 0;
};

}  // namespace elf
}  // namespace objscope
