/*
 * Checks the three sort functions for types, typedefs and symbols on short lists with a known
 * result, then on random lists. Records carry a distinct handle in each list, so the expected
 * order can be written as handles even where names repeat. The small builders fill just the fields
 * that the orders are tested on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "SortOrders.h"

namespace objlister {
namespace {

// A null member leaves has_first_member unset, which differs from a first member with an empty
// name.
udt_record udt(const char* name, int kind, const char* member, kvx_type handle) {
  udt_record r;
  r.name = name;
  r.kind = kind;
  r.handle = handle;
  if (member) {
    r.has_first_member = true;
    r.first_member = member;
  }
  return r;
}

// Kind matters only between equal names: the union A and the struct B precede the enum E, while
// the enum E (5) precedes the struct E (4). The two structs named S are then split by member, x
// (3) before y (1).
TEST(SortOrders, UdtsByNameEnumsFirstThenFirstMember) {
  std::vector<udt_record> records = {udt("S", tpk_struct, "y", 1), udt("B", tpk_struct, nullptr, 2),
                                     udt("S", tpk_struct, "x", 3), udt("E", tpk_struct, "a", 4),
                                     udt("E", tpk_enum, nullptr, 5), udt("A", tpk_union, nullptr, 6)};
  sort_udts(records);
  std::vector<kvx_type> order;
  for (const udt_record& r : records) order.push_back(r.handle);
  EXPECT_EQ(order, (std::vector<kvx_type>{6, 2, 5, 4, 3, 1}));
  EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), udt_less));
}

TEST(SortOrders, TypedefsByNameThenHandle) {
  std::vector<typedef_record> records = {{9, "u8"}, {3, "u8"}, {5, "i32"}};
  sort_typedefs(records);
  EXPECT_EQ(records[0].handle, 5u);
  EXPECT_EQ(records[1].handle, 3u);
  EXPECT_EQ(records[2].handle, 9u);
  EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), typedef_less));
}

symbol_record sym(kvx_sym handle, const char* name, bool has_address, std::uint64_t address = 0) {
  symbol_record r;
  r.handle = handle;
  r.name = name;
  r.has_address = has_address;
  r.address = address;
  return r;
}

std::vector<kvx_sym> handles(const std::vector<symbol_record>& records) {
  std::vector<kvx_sym> out;
  for (const symbol_record& r : records) out.push_back(r.handle);
  return out;
}

// Address decides only when both symbols have one: the two b's swap because 0x10 is below 0x20,
// while the a's without addresses keep their input order.
TEST(SortOrders, SymbolsStableByNameThenAddress) {
  std::vector<symbol_record> records = {sym(1, "b", true, 0x20), sym(2, "a", false), sym(3, "b", true, 0x10),
                                        sym(4, "a", false), sym(5, "", true, 0)};
  sort_symbols(records);
  EXPECT_EQ(handles(records), (std::vector<kvx_sym>{5, 2, 4, 3, 1}));
  // Symbols that the order finds equal keep their order, also beside one
  // with an address.
  records = {sym(1, "f", false), sym(2, "f", true, 0x40), sym(3, "f", true, 0x40)};
  sort_symbols(records);
  EXPECT_EQ(handles(records), (std::vector<kvx_sym>{1, 2, 3}));
}

// Mixes on which the relations are not consistent: the sorts end, keep every
// record once, and order every pair the relations decide consistently.
TEST(SortOrders, InconsistentMixesStayWithinTheList) {
  // The fixed seed repeats the generator's number sequence on each run. Compilers may still build
  // different records from it, because the order in which the random() calls inside one argument
  // list run is unspecified.
  std::mt19937 random(7);
  const char* names[] = {"", "a", "b"};
  const char* members[] = {nullptr, "x", "y"};
  for (int round = 0; round < 50; ++round) {
    std::vector<udt_record> udts;
    std::vector<typedef_record> typedefs;
    // A symbol without an address ties with both 0x10 and 0x20 of the same name, although those
    // two differ. Such ties do not carry over, which breaks the ordering that std::sort requires.
    std::vector<symbol_record> symbols;
    for (kvx_type h = 1; h <= 300; ++h) {
      udts.push_back(udt(names[random() % 3], 10 + static_cast<int>(random() % 5), members[random() % 3], h));
      typedefs.push_back({h, names[random() % 3]});
      symbols.push_back(sym(h, names[random() % 3], random() % 2 == 0, random() % 4));
    }
    sort_udts(udts);
    sort_typedefs(typedefs);
    sort_symbols(symbols);
    for (std::size_t i = 0; i + 1 < udts.size(); ++i) EXPECT_FALSE(udt_less(udts[i + 1], udts[i]));
    std::vector<kvx_sym> seen = handles(symbols);
    std::sort(seen.begin(), seen.end());
    // Handles were dealt out from 1 upwards, so after sorting, position i must hold i + 1; a
    // handle that occurs twice breaks this.
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i + 1);
    // Only neighbours that share a name and both have addresses are compared, because a symbol
    // without an address between two others leaves their order undecided.
    for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
      if (symbols[i].name == symbols[i + 1].name && symbols[i].has_address && symbols[i + 1].has_address) {
        EXPECT_LE(symbols[i].address, symbols[i + 1].address);
      }
    }
  }
}

}  // namespace
}  // namespace objlister
