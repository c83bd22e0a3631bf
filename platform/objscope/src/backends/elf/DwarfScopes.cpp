#include "backends/elf/DwarfScopes.h"

#include <dwarf.h>

#include <algorithm>
#include <iterator>

#include "backends/elf/DwarfDie.h"

namespace objscope {
namespace elf {

namespace {

// The C++ languages (DWARF 2 to 5 and their later revisions, which keep
// the codes 0x2a and 0x2b free of other use).
const unsigned int kCplusplusLanguages[] = {DW_LANG_C_plus_plus, DW_LANG_C_plus_plus_03, DW_LANG_C_plus_plus_11,
                                            DW_LANG_C_plus_plus_14, DW_LANG_ObjC_plus_plus, 0x2a, 0x2b};

// Out-of-line definitions and concrete instances are followed this many
// steps to the entry they define, at most.
constexpr int kMaxDeclarationSteps = 8;

// The entry that `die` defines or instantiates: where its name is declared.
Dwarf_Die declaration_of(dwarf::Attributes& entry) {
  Dwarf_Die at = *entry.die(), next;
  if (!entry.reference(dwarf::kDeclarationLink, next) && !entry.reference(DW_AT_abstract_origin, next)) return at;
  at = next;
  for (int step = 1; step < kMaxDeclarationSteps; ++step) {
    if (!dwarf::reference(&at, dwarf::kDeclarationLink, next) && !dwarf::reference(&at, DW_AT_abstract_origin, next))
      break;
    at = next;
  }
  return at;
}

bool opens_scope(int tag) {
  return tag == DW_TAG_namespace || tag == DW_TAG_structure_type || tag == DW_TAG_class_type ||
         tag == DW_TAG_union_type;
}

}  // namespace

std::uint32_t DwarfScopes::intern(std::uint32_t outer, const std::string& piece) {
  if (piece.empty()) return outer;
  const char* kept = m_pieces.keep(piece).c_str();
  auto found = m_prefix_ids.find({outer, kept});
  if (found != m_prefix_ids.end()) return found->second;
  std::uint32_t id = static_cast<std::uint32_t>(m_prefixes.size());
  m_prefixes.push_back({outer, kept});
  m_prefix_ids.emplace(std::make_pair(outer, kept), id);
  return id;
}

void DwarfScopes::append_prefix(std::uint32_t prefix, std::string& out) const {
  if (prefix == 0) return;
  append_prefix(m_prefixes[prefix].outer, out);
  out += m_prefixes[prefix].piece;
}

model::TextRef DwarfScopes::spell_kept(const Name& name, model::TextPool& pool, std::string_view lead) {
  m_spelling.assign(lead.data(), lead.size());
  append_prefix(name.prefix, m_spelling);
  m_spelling += name.own;
  return model::TextRef(pool.keep(m_spelling).c_str() + lead.size());
}

DwarfScopes::Unit& DwarfScopes::unit_of(Dwarf_Die* die) {
  auto found = m_units.find(die->cu);
  if (found != m_units.end()) return found->second;
  // Entered before the scan, which may ask about entries of this unit.
  Unit& unit = m_units[die->cu];
  Dwarf_Die root;
  if (!dwarf_diecu(die, &root, nullptr, nullptr)) return unit;
  std::uint64_t language = dwarf::unsigned_value(&root, DW_AT_language).value_or(0);
  unit.cplusplus = std::find(std::begin(kCplusplusLanguages), std::end(kCplusplusLanguages), language) !=
                   std::end(kCplusplusLanguages);
  // In C a struct declared inside another belongs to the file scope.
  if (unit.cplusplus) scan(&root, ~Dwarf_Off(0), 0, kNone, unit);
  return unit;
}

void DwarfScopes::scan(Dwarf_Die* parent, Dwarf_Off end, std::uint32_t prefix, std::uint32_t scope, Unit& unit) {
  dwarf::DepthGuard guard(m_depth, parent);
  dwarf::for_each_child(parent, [&](Dwarf_Die& child) {
    int tag = dwarf_tag(&child);
    // Types local to a function take no prefix: a function is a scope
    // with the empty one, and is not looked into.
    bool function = tag == DW_TAG_subprogram && !dwarf::flag(&child, DW_AT_declaration);
    if ((!function && !opens_scope(tag)) || dwarf_haschildren(&child) <= 0) return;
    Dwarf_Die next;
    Dwarf_Off begin = dwarf_dieoffset(&child);
    Dwarf_Off child_end = dwarf_siblingof(&child, &next) == 0 ? dwarf_dieoffset(&next) : end;
    std::uint32_t own = 0;
    if (!function) {
      dwarf::Attributes entry(child);
      const char* name = entry.name();
      if (!name && tag == DW_TAG_namespace) name = "(anonymous namespace)";
      // A class defined outside the one it belongs to (struct A::B {})
      // is named in the scope of its declaration.
      std::uint32_t outer = entry.has(dwarf::kDeclarationLink) ? prefix_of(entry, unit) : prefix;
      own = intern(outer, name ? std::string(name) + "::" : std::string());
    }
    unit.scopes.push_back({begin, child_end, own, scope});
    if (!function) scan(&child, child_end, own, static_cast<std::uint32_t>(unit.scopes.size() - 1), unit);
  });
}

std::uint32_t DwarfScopes::prefix_of(dwarf::Attributes& entry, Unit& unit) {
  Dwarf_Die declared = declaration_of(entry);
  Unit& home = declared.cu == entry.die()->cu ? unit : unit_of(&declared);
  Dwarf_Off at = dwarf_dieoffset(&declared);
  // The innermost scope that holds the entry: the last one that begins
  // before it, or one of that one's enclosing scopes.
  auto after = std::lower_bound(home.scopes.begin(), home.scopes.end(), at,
                                [](const Scope& s, Dwarf_Off offset) { return s.begin < offset; });
  std::uint32_t scope =
      after == home.scopes.begin() ? kNone : static_cast<std::uint32_t>(after - home.scopes.begin() - 1);
  while (scope != kNone && at >= home.scopes[scope].end) scope = home.scopes[scope].parent;
  return scope == kNone ? 0 : home.scopes[scope].prefix;
}

std::string DwarfScopes::prefix(Dwarf_Die* die) {
  std::string out;
  dwarf::Attributes entry(*die);
  append_prefix(prefix_of(entry, unit_of(die)), out);
  return out;
}

std::optional<DwarfScopes::Name> DwarfScopes::name_parts(dwarf::Attributes& entry) {
  const char* name = entry.name();
  if (!name) return std::nullopt;
  return Name{prefix_of(entry, unit_of(entry.die())), name};
}

std::optional<std::string_view> DwarfScopes::scoped_name(dwarf::Attributes& entry) {
  std::optional<Name> name = name_parts(entry);
  if (!name) return std::nullopt;
  m_spelling.clear();
  append_prefix(name->prefix, m_spelling);
  m_spelling += name->own;
  return std::string_view(m_spelling);
}

bool DwarfScopes::cplusplus(Dwarf_Die* die) { return unit_of(die).cplusplus; }

}  // namespace elf
}  // namespace objscope
