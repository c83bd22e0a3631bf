/*
 * Builds sorted orders over a file's global symbols and answers lookups by name and address from
 * them. The constructor makes the orders by name, second name and address and sorts the globals
 * into functions, labels and variables. Those three lists keep the order of the globals until
 * sort_by_simple_names reorders them, which find triggers for any list but the globals. Orders
 * hold symbol numbers, while the position tables map a symbol number back to its place in a list,
 * or -1. The model is held by reference and must outlive the index.
 */
#include "core/SymbolIndex.h"

#include <algorithm>

#include "core/Demangler.h"
#include "kvx/kvx_common.h"

namespace objscope {

namespace {

std::string_view text_or_empty(model::TextRef text) { return text.view(); }

}  // namespace

SymbolIndex::SymbolIndex(const model::ObjectFile& file, const TypeCatalog& types)
    : m_file(file), m_global_position(file.symbols.size(), -1) {
  const std::vector<std::size_t>& globals = file.globals;
  // If a symbol is listed twice, its first position counts.
  for (std::size_t g = 0; g < globals.size(); ++g)
    if (m_global_position[globals[g]] < 0) m_global_position[globals[g]] = static_cast<int>(g);

  // The names measured once, not at every comparison.
  std::vector<std::string_view> names(file.symbols.size());
  for (std::size_t s : globals) names[s] = text_or_empty(file.symbols[s].name);
  m_by_name.assign(globals.begin(), globals.end());
  // A stable sort keeps symbols of equal name in the order of the globals.
  std::stable_sort(m_by_name.begin(), m_by_name.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });

  // The addressed globals first, by address, then the others; each
  // address read once.
  struct Addressed {
    std::uint64_t address;
    std::uint32_t symbol;
  };
  std::vector<Addressed> addressed;
  Order unaddressed;
  for (std::size_t s : globals) {
    std::uint64_t address = 0;
    if (address_of(s, address)) addressed.push_back({address, static_cast<std::uint32_t>(s)});
    else unaddressed.push_back(s);
  }
  std::stable_sort(addressed.begin(), addressed.end(),
                   [](const Addressed& a, const Addressed& b) { return a.address < b.address; });
  m_by_address.reserve(globals.size());
  m_addresses.reserve(addressed.size());
  // m_addresses runs parallel to the front of m_by_address. With A at 0x20, B without address and
  // C at 0x10, the order is C, A, B and the addresses are 0x10, 0x20.
  for (const Addressed& a : addressed) {
    m_by_address.push_back(a.symbol);
    m_addresses.push_back(a.address);
  }
  m_by_address.insert(m_by_address.end(), unaddressed.begin(), unaddressed.end());

  for (std::size_t s : globals) {
    const model::Symbol& symbol = file.symbols[s];
    if (symbol.symbol_type == kvx_function) m_functions.push_back(s);
    if (symbol.symbol_type == kvx_user_label || symbol.symbol_type == kvx_abs_symbol)
      m_labels.push_back(s);
    // The type is stripped before its kind is tested, and variables whose base kind is void are
    // left out.
    if (symbol.symbol_type == kvx_variable && types.base_kind(types.strip(symbol.type)) != tpk_void)
      m_variables.push_back(s);
    const model::Function* function = file.function_of(symbol);
    if (function && function->loops.count) m_with_loops.push_back(s);
  }
  for (std::size_t s : globals) {
    const model::Symbol& symbol = file.symbols[s];
    // A second name equal to the name is left out, since m_by_name already finds the symbol.
    if (symbol.second_name && symbol.second_name != symbol.name) m_by_second_name.push_back(s);
  }
  std::vector<std::string_view> second(file.symbols.size());
  for (std::size_t s : m_by_second_name) second[s] = file.symbols[s].second_name.view();
  std::stable_sort(m_by_second_name.begin(), m_by_second_name.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return second[a] < second[b]; });
}

template <class Indexes>
void SymbolIndex::note_positions(const Indexes& list, std::vector<int>& position) const {
  position.assign(m_file.symbols.size(), -1);
  // Walking backwards lets the first occurrence write last and win: the list 7, 3, 7 gives symbol
  // 7 position 0.
  for (std::size_t p = list.size(); p-- > 0;) position[list[p]] = static_cast<int>(p);
}

void SymbolIndex::sort_by_simple_names() const {
  // Done on first need, because demangling every listed name is costly; later calls return at
  // once.
  if (m_sorted) return;
  m_sorted = true;
  // By the demangled names without parameters, each demangled once.
  std::vector<std::string> simple(m_file.symbols.size());
  for (const Order* list : {&m_functions, &m_variables, &m_labels})
    for (std::size_t s : *list) simple[s] = Demangler::simple_or_self(std::string(m_file.symbols[s].name.view()));
  auto by_simple_name = [&](std::uint32_t a, std::uint32_t b) { return simple[a] < simple[b]; };
  // find subtracts one from its List value to index m_list_position, so this order must match that
  // of the enumeration.
  Order* lists[] = {&m_functions, &m_variables, &m_labels};
  for (int l = 0; l < 3; ++l) {
    std::stable_sort(lists[l]->begin(), lists[l]->end(), by_simple_name);
    note_positions(*lists[l], m_list_position[l]);
  }
}

int SymbolIndex::global_position(std::size_t symbol) const {
  return symbol < m_global_position.size() ? m_global_position[symbol] : -1;
}

// Looks at the first location only, and leaves the output untouched when it returns false.
bool SymbolIndex::address_of(std::size_t symbol, std::uint64_t& address) const {
  if (symbol >= m_file.symbols.size()) return false;
  const model::Symbol& s = m_file.symbols[symbol];
  model::Span<model::Location> locations = m_file.locations_of(s);
  if (locations.empty() || locations[0].kind != model::Location::kAddress) return false;
  address = locations[0].address;
  return true;
}

std::size_t SymbolIndex::find(List list, const std::string& name,
                              const std::function<bool(std::size_t)>& accept) const {
  // Must come first: it fills the position tables read below.
  if (list != List::kGlobals) sort_by_simple_names();
  const std::vector<int>& position =
      list == List::kGlobals ? m_global_position : m_list_position[static_cast<int>(list) - 1];
  std::size_t best = model::kNone;
  // The symbols of `order` (sorted by the text `key` gives) whose text is `wanted`.
  auto consider = [&](const Order& order, model::TextRef model::Symbol::*key,
                      std::string_view wanted) {
    auto below = [&](std::uint32_t s, std::string_view text) { return (m_file.symbols[s].*key).view() < text; };
    for (auto it = std::lower_bound(order.begin(), order.end(), wanted, below);
         it != order.end() && (m_file.symbols[*it].*key).view() == wanted; ++it) {
      std::size_t s = *it;
      // Both name orders cover all globals, so position drops the symbols outside the requested
      // list. An absent text is skipped even if its view equals the wanted one.
      if (!(m_file.symbols[s].*key) || position[s] < 0 || (accept && !accept(s))) continue;
      // Among several matches, by either name, the one earliest in the requested list wins.
      if (best == model::kNone || position[s] < position[best]) best = s;
    }
  };
  consider(m_by_name, &model::Symbol::name, name);
  consider(m_by_second_name, &model::Symbol::second_name, name);
  // The underscore form is a last resort: "main" is sought as name and second name before "_main"
  // is tried, and then as a name only.
  if (best == model::kNone) consider(m_by_name, &model::Symbol::name, "_" + name);
  return best;
}

int SymbolIndex::find_address_index(std::uint64_t address) const {
  // The addressed symbols lead m_by_address in ascending order.
  auto after = std::upper_bound(m_addresses.begin(), m_addresses.end(), address);
  // Gives an index into m_by_address, the last one at or below the address. With 0x10, 0x20, 0x20,
  // the address 0x18 gives 0, 0x20 gives 2 and 0x8 gives -1.
  return static_cast<int>(after - m_addresses.begin()) - 1;
}

int SymbolIndex::find_closest_function(std::uint64_t address) const {
  int nearest = -1;
  // Scans from the lowest address because a function that contains the address beats a nearer
  // start. With one function covering 0x10 up to 0x40 and another at 0x20 without a range, 0x30
  // gives the first.
  for (std::size_t i = 0; i < m_addresses.size() && m_addresses[i] <= address; ++i) {
    const model::Symbol& s = m_file.symbols[m_by_address[i]];
    if (s.symbol_type != kvx_function) continue;
    // Entries below m_addresses.size() passed address_of, so a first location exists.
    const model::Location& where = m_file.locations_of(s)[0];
    if (where.has_range && where.low <= address && address < where.high) return static_cast<int>(i);
    // Kept as the answer if no range matches: the last function starting at or below the address,
    // or -1 if there is none.
    nearest = static_cast<int>(i);
  }
  return nearest;
}

}  // namespace objscope
