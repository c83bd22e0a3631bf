// The three orders of the dump (typedefs, UDTs, global symbols under
// --sort) and the sorts that apply them.
//
// typedef_less and udt_less leave some mixes of records without a
// consistent order (empty and non-empty typedef names; same-named records of
// several class-like kinds whose first members differ), and symbol_less does
// when same-named symbols with and without an address meet.  A comparison
// sort fed such a relation may run off its array, so the sorts below use
// total orders that agree with every pair these relations decide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvx/kvx.h"

namespace objlister {

struct udt_record {
  kvx_type handle = 0;
  std::string name;  // the type name, "" when the reader gives none
  int kind = 0;
  bool has_first_member = false;  // data member 0 exists and has a name
  std::string first_member;
};

struct typedef_record {
  kvx_type handle = 0;
  std::string name;  // the typedef name, "" when the reader gives none
};

// A global symbol as --sort compares it.
struct symbol_record {
  kvx_sym handle = 0;
  std::string name;  // "" for a null name
  bool has_address = false;  // its first location is an address
  std::uint64_t address = 0;
};

bool typedef_less(const typedef_record& a, const typedef_record& b);
bool udt_less(const udt_record& a, const udt_record& b);
bool symbol_less(const symbol_record& a, const symbol_record& b);

void sort_typedefs(std::vector<typedef_record>& records);
void sort_udts(std::vector<udt_record>& records);
// Stable: symbols equal in rank keep their order.
void sort_symbols(std::vector<symbol_record>& records);

// The address of a symbol's first location, when that location is an address.
bool first_location_address(kvx::Ckvx_file_info& file, kvx_sym symbol, std::uint64_t& address);

}  // namespace objlister
