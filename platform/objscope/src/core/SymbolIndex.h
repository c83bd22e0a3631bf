// The symbol orders and lookups of one file, computed once after the load.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/TypeCatalog.h"
#include "model/ObjectModel.h"

namespace objscope {

class SymbolIndex {
 public:
  SymbolIndex(const model::ObjectFile& file, const TypeCatalog& types);

  // Each list holds symbol indexes (into ObjectFile::symbols), in four
  // bytes each: a file holds fewer than 2^32 symbols (the validator checks).
  typedef std::vector<std::uint32_t> Order;
  const Order& by_name() const { return m_by_name; }
  const Order& by_address() const { return m_by_address; }
  // Sorted by their demangled names without parameters, when first asked for.
  const Order& functions() const {
    sort_by_simple_names();
    return m_functions;
  }
  const Order& nonvoid_variables() const {
    sort_by_simple_names();
    return m_variables;
  }
  const Order& labels() const {
    sort_by_simple_names();
    return m_labels;
  }
  const Order& functions_with_loops() const { return m_with_loops; }

  // Global-list position of a symbol, -1 when it is not global.
  int global_position(std::size_t symbol) const;
  enum class List { kGlobals, kFunctions, kVariables, kLabels };
  // The first member of `list` (in its order) named `name` (its name or
  // second name), else the first whose name is "_" + name; only symbols
  // that `accept` (when given) qualify.  The symbol index or kNone.
  std::size_t find(List list, const std::string& name,
                   const std::function<bool(std::size_t)>& accept = nullptr) const;
  int find_address_index(std::uint64_t address) const;
  int find_closest_function(std::uint64_t address) const;
  // Address of location 0 when it is an address location.
  bool address_of(std::size_t symbol, std::uint64_t& address) const;

 private:
  // Demangling every name takes a while: the three lists are sorted when
  // one of them is first used.
  void sort_by_simple_names() const;
  template <class Indexes>
  void note_positions(const Indexes& list, std::vector<int>& position) const;

  const model::ObjectFile& m_file;
  Order m_by_name, m_by_address, m_with_loops;
  mutable Order m_functions, m_variables, m_labels;
  mutable bool m_sorted = false;
  std::vector<int> m_global_position;  // per symbol: its first position in the global list, or -1
  // The same for the functions, variables and labels (the Lists after kGlobals).
  mutable std::vector<int> m_list_position[3];
  Order m_by_second_name;  // globals with a second name of their own, by it
  std::vector<std::uint64_t> m_addresses;  // of the leading m_by_address entries that have one
};

}  // namespace objscope
