/*
 * Puts typedefs, UDTs and global symbols into the order in which they are dumped, comparing names
 * as raw bytes first and breaking ties by handle, kind, first member or address. The _less
 * functions state the pairwise relations, while the sort_ functions use their own stricter
 * comparisons and do not call them. A change to one side therefore has to be carried over to the
 * other. first_location_address supplies the address that symbol records are compared by.
 */
#include "SortOrders.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace objlister {

namespace {

// Relies on the class-like kinds being numbered without a gap from tpk_union to tpk_class.
bool is_class_like(int kind) { return kind >= tpk_union && kind <= tpk_class; }

// Equal names: enums first, then the class-like kinds, then the rest.
int kind_rank(int kind) { return kind == tpk_enum ? 0 : is_class_like(kind) ? 1 : 2; }

// strcmp compares bytes as unsigned values, so the order does not depend on the locale: capitals
// come before small letters.
int compare_bytes(const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()); }

}  // namespace

// Handles decide as soon as one name is empty, which can form a circle: with "b" at handle 1, ""
// at 2 and "a" at 3, b precedes the empty name, that precedes a, and a precedes b.
bool typedef_less(const typedef_record& a, const typedef_record& b) {
  if (!a.name.empty() && !b.name.empty()) {
    int order = compare_bytes(a.name, b.name);
    if (order != 0) return order < 0;
  }
  return a.handle < b.handle;
}

bool udt_less(const udt_record& a, const udt_record& b) {
  int order = compare_bytes(a.name, b.name);
  if (order != 0) return order < 0;
  if (a.kind == tpk_enum && is_class_like(b.kind)) return true;
  // First members count just between two records of the same class-like kind that both have one;
  // other pairs of equal name end as ties.
  if (a.kind == b.kind && is_class_like(a.kind) && a.has_first_member && b.has_first_member)
    return compare_bytes(a.first_member, b.first_member) < 0;
  return false;
}

bool symbol_less(const symbol_record& a, const symbol_record& b) {
  int order = compare_bytes(a.name, b.name);
  if (order != 0) return order < 0;
  return a.has_address && b.has_address && a.address < b.address;
}

void sort_typedefs(std::vector<typedef_record>& records) {
  // By name, then handle: the same as typedef_less wherever the names are
  // both empty or both non-empty.
  std::sort(records.begin(), records.end(), [](const typedef_record& a, const typedef_record& b) {
    // An empty name compares below a non-empty one, so unnamed typedefs come first, in handle
    // order.
    int order = compare_bytes(a.name, b.name);
    return order != 0 ? order < 0 : a.handle < b.handle;
  });
}

void sort_udts(std::vector<udt_record>& records) {
  std::sort(records.begin(), records.end(), [](const udt_record& a, const udt_record& b) {
    int order = compare_bytes(a.name, b.name);
    if (order != 0) return order < 0;
    // The rank comes before the kind so that an enum leads whatever the numeric values of the
    // kinds are. False sorts below true, so among records of one name and kind those without a
    // first member come before those with one.
    auto key = [](const udt_record& r) { return std::make_tuple(kind_rank(r.kind), r.kind, r.has_first_member); };
    if (key(a) != key(b)) return key(a) < key(b);
    order = compare_bytes(a.first_member, b.first_member);
    return order != 0 ? order < 0 : a.handle < b.handle;
  });
}

// Works in two passes because addresses order just part of a run. Three symbols of one name with
// the addresses 0x30, none and 0x10 come out as 0x10, none, 0x30: the middle one keeps its place.
void sort_symbols(std::vector<symbol_record>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const symbol_record& a, const symbol_record& b) { return compare_bytes(a.name, b.name) < 0; });
  // Within each run of one name, the symbols with an address are ordered by
  // it among the places they hold; symbols without one stay where they are.
  for (std::size_t begin = 0; begin < records.size();) {
    std::size_t end = begin + 1;
    while (end < records.size() && records[end].name == records[begin].name) ++end;
    std::vector<std::size_t> places;
    std::vector<symbol_record> addressed;
    for (std::size_t i = begin; i < end; ++i)
      if (records[i].has_address) {
        places.push_back(i);
        addressed.push_back(records[i]);
      }
    std::stable_sort(addressed.begin(), addressed.end(),
                     [](const symbol_record& a, const symbol_record& b) { return a.address < b.address; });
    // places was filled in rising order, so the k-th lowest address goes to the k-th place that an
    // addressed symbol held.
    for (std::size_t k = 0; k < places.size(); ++k) records[places[k]] = addressed[k];
    begin = end;
  }
}

// On false, address is left untouched; callers preset it to the value they want for a symbol
// without an address.
bool first_location_address(kvx::Ckvx_file_info& file, kvx_sym symbol, std::uint64_t& address) {
  kvx::Ckvx_location* location = file.get_location(symbol, 0);
  kvx::Ckvx_location::address_inf* part = location ? location->get_address_inf() : nullptr;
  if (!part) return false;
  address = part->get_address();
  return true;
}

}  // namespace objlister
