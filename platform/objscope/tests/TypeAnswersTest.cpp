// What the type package answers for qualified types and how it spells
// derived types, over a description that holds each case once: a
// qualified struct answers as the struct, a qualified array spells its
// qualifiers once, pointers to members carry their class, and function
// types spell (void) and the qualifiers of a member function's object.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TempFiles.h"
#include "kvx/kvx.h"

namespace {

// Type n of the description (1-based) has the handle 0x20000000 + n.
constexpr kvx_type kInt = 0x20000001, kPoint = 0x20000003, kConstPoint = 0x20000004, kConstArray = 0x20000007,
                   kPrototyped = 0x20000008, kUnprototyped = 0x20000009, kConstMethod = 0x2000000a,
                   kDataMember = 0x2000000b, kMethodMember = 0x2000000c, kConstDataMember = 0x2000000d,
                   kConstTypedef = 0x2000000f, kConstEnum = 0x20000011;

const char* const kDescription = R"({"objscope": 1, "types": [
  {"id": "int", "kind": "base", "encoding": "int"},
  {"id": "char", "kind": "base", "encoding": "char"},
  {"id": "point", "kind": "struct", "name": "point", "size_bits": 64,
   "members": [{"name": "x", "type": "int", "offset": 0}, {"name": "y", "type": "int", "offset": 4}],
   "member_functions": [{"name": "norm", "type": "method"}], "bases": [{"type": "empty", "offset": 0}]},
  {"id": "cpoint", "kind": "qualified", "qualifiers": ["const"], "target": "point"},
  {"id": "cchar", "kind": "qualified", "qualifiers": ["const"], "target": "char"},
  {"id": "arr", "kind": "array", "target": "cchar", "elements": 4},
  {"id": "carr", "kind": "qualified", "qualifiers": ["const"], "target": "arr"},
  {"id": "proto", "kind": "function", "target": "int", "prototyped": true},
  {"id": "old", "kind": "function", "target": "int"},
  {"id": "method", "kind": "function", "target": "int", "prototyped": true, "qualifiers": ["const"]},
  {"id": "pm", "kind": "ptm", "target": "int", "class": "point"},
  {"id": "pmf", "kind": "ptm", "target": "with_int", "class": "point"},
  {"id": "cpm", "kind": "qualified", "qualifiers": ["const"], "target": "pm"},
  {"id": "myint", "kind": "typedef", "name": "myint", "target": "int"},
  {"id": "cmyint", "kind": "qualified", "qualifiers": ["volatile"], "target": "myint"},
  {"id": "colour", "kind": "enum", "name": "colour", "enumerators": [{"name": "RED", "value": 240}]},
  {"id": "ccolour", "kind": "qualified", "qualifiers": ["const"], "target": "colour"},
  {"id": "with_int", "kind": "function", "target": "int", "parameters": [{"type": "int"}]},
  {"id": "empty", "kind": "struct", "name": "empty"}
]})";

class TypeAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = dir.write("types.json", kDescription);
    reader = std::make_unique<kvx::Ckorvex>(nullptr);
    const char* text = nullptr;
    ASSERT_NE(reader->read_object_file(path.c_str()), nullptr) << reader->get_kvx_error_msg(text) << " " << text;
    types = reader->get_type_package();
  }

  TempDir dir;
  std::unique_ptr<kvx::Ckorvex> reader;
  kvx::Ckvx_type_package* types = nullptr;
};

TEST_F(TypeAnswersTest, AQualifiedTypeAnswersAsTheTypeItQualifies) {
  // Kind and name (the printers put the keyword before it), as the
  // predicates already do.
  EXPECT_EQ(types->get_type_kind(kConstPoint), tpk_struct);
  EXPECT_TRUE(types->is_struct(kConstPoint) && types->is_udt(kConstPoint) && types->is_const(kConstPoint));
  EXPECT_STREQ(types->get_type_name(kConstPoint), "point");
  EXPECT_STREQ(types->get_display_name(kConstPoint, true), "const struct point");
  // Its members, member functions and bases are the struct's.
  const char* name = nullptr;
  kvx_type type = 0;
  int offset = 0, access = 0, bits = 0, vtbl = 0, index = 0;
  bool bitfield = false, further = false, has_vtbl = false, is_inline = false, is_virtual = false, is_pure = false,
       is_static = false;
  for (int i = 0; i < 2; ++i) {
    const char* mine = nullptr;
    kvx_type its = 0;
    ASSERT_TRUE(types->get_mdata(kConstPoint, i, name, type, offset, access, bitfield, further, bits, has_vtbl, vtbl));
    ASSERT_TRUE(types->get_mdata(kPoint, i, mine, its, offset, access, bitfield, further, bits, has_vtbl, vtbl));
    EXPECT_STREQ(name, mine);
    EXPECT_EQ(type, its);
  }
  EXPECT_FALSE(types->get_mdata(kConstPoint, 2, name, type, offset, access, bitfield, further, bits, has_vtbl, vtbl));
  EXPECT_TRUE(types->get_mfunc(kConstPoint, 0, name, type, access, index, is_inline, is_virtual, is_pure, is_static));
  EXPECT_STREQ(name, "norm");
  bool virtual_base = false;
  EXPECT_TRUE(types->get_bclass(kConstPoint, 0, type, offset, access, virtual_base));
  EXPECT_STREQ(types->get_type_name(type), "empty");
  // Enumerators, typedef names and elements likewise.
  int value = 0;
  EXPECT_TRUE(types->get_etor(kConstEnum, 0, name, value));
  EXPECT_EQ(value, 240);
  EXPECT_EQ(types->get_type_kind(kConstEnum), tpk_enum);
  EXPECT_STREQ(types->get_typedef_name(kConstTypedef), "myint");
  EXPECT_EQ(types->map_type_f(kConstTypedef), kInt);
  EXPECT_EQ(types->get_type_kind(kConstArray), tpk_array);
  EXPECT_EQ(types->get_num_elements(kConstArray), 4);
  EXPECT_NE(types->map_type_e(kConstArray), kConstArray);
}

TEST_F(TypeAnswersTest, DerivedTypesAreSpelledAsC) {
  const struct {
    kvx_type type;
    const char* spelling;
  } cases[] = {
      {kConstArray, "const char [4]"},        // the element's const is the array's
      {kPrototyped, "int (void)"},            // a prototype without parameters
      {kUnprototyped, "int ()"},              // C's old style
      {kConstMethod, "int (void) const"},     // a member function of a const object
      {kDataMember, "int point::*"},          // a pointer to a data member
      {kMethodMember, "int (point::*)(int)"},  // and to a member function
      {kConstDataMember, "int point::* const"},
  };
  for (const auto& c : cases) EXPECT_STREQ(types->get_display_name(c.type, false), c.spelling) << c.spelling;
  EXPECT_EQ(types->get_type_kind(kDataMember), tpk_ptm);
  EXPECT_EQ(types->get_pointee_type(kDataMember), kInt);
}

// Types led by a struct: the plain spelling is the tagged one without its
// keyword, whichever is asked for first; qualifiers of the struct itself
// come before the keyword, and a description's own spelling stays its own.
// Function types spell the keyword of every struct they name, in
// parameters within parameters too.
TEST(TypeSpellingsTest, PlainAndTaggedSpellingsOfTypesLedByAStruct) {
  const char* const description = R"({"objscope": 1, "types": [
    {"id": "s", "kind": "struct", "name": "point", "size_bits": 8},
    {"id": "cs", "kind": "qualified", "qualifiers": ["const"], "target": "s"},
    {"id": "ps", "kind": "pointer", "target": "s", "size_bits": 64},
    {"id": "cps", "kind": "qualified", "qualifiers": ["const"], "target": "ps"},
    {"id": "pcs", "kind": "pointer", "target": "cs", "size_bits": 64},
    {"id": "as", "kind": "array", "target": "s", "elements": 3},
    {"id": "cas", "kind": "qualified", "qualifiers": ["volatile"], "target": "as"},
    {"id": "rps", "kind": "reference", "target": "cps", "size_bits": 64},
    {"id": "pm", "kind": "ptm", "target": "s", "class": "s"},
    {"id": "given", "kind": "pointer", "target": "s", "tagged_display_name": "struct other *"},
    {"id": "int", "kind": "base", "encoding": "int"},
    {"id": "f", "kind": "function", "target": "int", "parameters": [{"type": "int"}, {"type": "ps"}]},
    {"id": "g", "kind": "function", "target": "int", "parameters": [{"type": "int"}]},
    {"id": "pg", "kind": "pointer", "target": "g", "size_bits": 64},
    {"id": "h", "kind": "function", "target": "pg", "parameters": [{"type": "f"}, {"type": "pg"}]}
  ]})";
  const struct {
    kvx_type type;
    const char *tagged, *plain;
  } cases[] = {
      {0x20000001, "struct point", "point"},
      {0x20000002, "const struct point", "const point"},
      {0x20000003, "struct point *", "point *"},
      {0x20000004, "struct point * const", "point * const"},
      {0x20000005, "const struct point *", "const point *"},
      {0x20000006, "struct point [3]", "point [3]"},
      {0x20000007, "volatile struct point [3]", "volatile point [3]"},
      {0x20000008, "struct point * const &", "point * const &"},
      {0x20000009, "struct point point::*", "point point::*"},
      {0x2000000a, "struct other *", "point *"},
      {0x2000000c, "int (int, struct point *)", "int (int, point *)"},
      {0x2000000d, "int (int)", "int (int)"},
      {0x2000000f, "int (*(int (int, struct point *), int (*)(int)))(int)",
       "int (*(int (int, point *), int (*)(int)))(int)"},
  };
  TempDir dir;
  std::string path = dir.write("led.json", description);
  for (bool plain_first : {false, true}) {
    kvx::Ckorvex reader(nullptr);
    ASSERT_NE(reader.read_object_file(path.c_str()), nullptr);
    kvx::Ckvx_type_package* types = reader.get_type_package();
    for (const auto& c : cases) {
      std::string plain, tagged;
      if (plain_first) plain = types->get_display_name(c.type, false);
      tagged = types->get_display_name(c.type, true);
      if (!plain_first) plain = types->get_display_name(c.type, false);
      EXPECT_EQ(tagged, c.tagged) << c.tagged;
      EXPECT_EQ(plain, c.plain) << c.tagged << (plain_first ? ", plain first" : "");
    }
  }
}

// A name holding a zero byte reads as the text before it, also when an
// equal or longer name was kept before it.
TEST(TypeSpellingsTest, NamesEndAtTheirFirstZeroByte) {
  const char* const description = R"({"objscope": 1, "types": [
    {"id": "a", "kind": "struct", "name": "ab\u0000c", "size_bits": 8},
    {"id": "b", "kind": "struct", "name": "ab", "size_bits": 8},
    {"id": "c", "kind": "struct", "name": "ab\u0000cd", "size_bits": 8},
    {"id": "d", "kind": "struct", "name": "a", "size_bits": 8},
    {"id": "e", "kind": "struct", "name": "a\u0000bcdefgh", "size_bits": 8}
  ]})";
  TempDir dir;
  std::string path = dir.write("zero.json", description);
  kvx::Ckorvex reader(nullptr);
  ASSERT_NE(reader.read_object_file(path.c_str()), nullptr);
  kvx::Ckvx_type_package* types = reader.get_type_package();
  const char* const names[] = {"ab", "ab", "ab", "a", "a"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(types->get_type_name(0x20000001 + i), names[i]) << i;
}

}  // namespace
