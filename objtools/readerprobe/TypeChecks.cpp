// The V codes that check what the type package says about the current
// type: predicates, kinds, names, counts and the steps that move the
// current type.  The code table at the end also lists the member checks
// of TypeMemberChecks.cpp.
#include <cstdio>
#include <optional>
#include <string>

#include "CommandContext.h"
#include "NameCompare.h"
#include "TypeChecks.h"
#include "VerificationTables.h"

namespace readerprobe {

namespace {

using Types = kvx::Ckvx_type_package;
using Predicate = bool (Types::*)(kvx_type);

// One predicate check: it passes when the answer (the first predicate, or
// else the second) equals `expected`.
struct PredicateCheck {
  // row_of finds the row by this value and stops at the first match, so a code must not repeat
  // within the table.
  int code;
  Predicate first;
  // Asked only when first answers false, so it widens the check: a yes from either counts as yes.
  Predicate second;  // may be null
  bool expected;
  const char* failure;
  const char* success;  // written when the check passes; may be null
};

// Many predicates have two rows that differ in expected, such as codes 15 and 16 for is_ioport.
// Only 67 and 68 use a second predicate, and only 152 has a success text. A new row takes effect
// only with an entry in kTypeCheckCodes as well.
constexpr PredicateCheck kPredicateChecks[] = {
    {6, &Types::is_int, nullptr, true, "Error: expected is_int().", nullptr},
    {7, &Types::is_double, nullptr, true, "Error: expected is_double().", nullptr},
    {15, &Types::is_ioport, nullptr, true, "Error: expected is_ioport().", nullptr},
    {16, &Types::is_ioport, nullptr, false, "Error: expected !is_ioport().", nullptr},
    {17, &Types::is_volatile, nullptr, true, "Error: expected is_volatile().", nullptr},
    {18, &Types::is_volatile, nullptr, false, "Error: expected !is_volatile().", nullptr},
    {19, &Types::is_pointer, nullptr, true, "Error: expected is_pointer().", nullptr},
    {20, &Types::is_pointer, nullptr, false, "Error: expected !is_pointer().", nullptr},
    {27, &Types::is_array, nullptr, true, "Error: expected is_array().", nullptr},
    {28, &Types::is_array, nullptr, false, "Error: expected !is_array().", nullptr},
    {48, &Types::is_restrict, nullptr, true, "Error: expected is_restrict().", nullptr},
    {49, &Types::is_restrict, nullptr, false, "Error: expected !is_restrict().", nullptr},
    {50, &Types::is_onchip, nullptr, true, "Error: expected is_onchip().", nullptr},
    {51, &Types::is_onchip, nullptr, false, "Error: expected !is_onchip().", nullptr},
    {58, &Types::is_struct, nullptr, true, "Error: expected a struct.", nullptr},
    {59, &Types::is_struct, nullptr, false, "Error: expected to NOT find a struct.", nullptr},
    {62, &Types::is_short, nullptr, true, "Error: expected is_short().", nullptr},
    {63, &Types::is_uint, nullptr, true, "Error: expected is_uint().", nullptr},
    {64, &Types::is_ushort, nullptr, true, "Error: expected is_ushort().", nullptr},
    {65, &Types::is_schar, nullptr, true, "Error: expected is_schar().", nullptr},
    {66, &Types::is_uchar, nullptr, true, "Error: expected is_uchar().", nullptr},
    {67, &Types::is_long, &Types::is_long_variant, true, "Error: expected is_long().", nullptr},
    {68, &Types::is_ulong, &Types::is_ulong_variant, true, "Error: expected is_ulong().", nullptr},
    {70, &Types::is_float, nullptr, true, "Error: expected is_float().", nullptr},
    {72, &Types::is_union, nullptr, true, "Error: expected a union.", nullptr},
    {73, &Types::is_union, nullptr, false, "Error: expected to NOT find a union.", nullptr},
    {75, &Types::is_ldouble, nullptr, true, "Error: expected is_ldouble().", nullptr},
    {76, &Types::is_void, nullptr, true, "Error: expected is_void().", nullptr},
    {78, &Types::is_func, nullptr, true, "Error: expected is_func().", nullptr},
    {80, &Types::type_is_reference, nullptr, true, "Error: expected type_is_reference().", nullptr},
    {81, &Types::type_is_reference, nullptr, false, "Error: expected !type_is_reference().", nullptr},
    {85, &Types::is_enum, nullptr, true, "Error: expected an enum.", nullptr},
    {86, &Types::is_enum, nullptr, false, "Error: expected to NOT find an enum.", nullptr},
    {91, &Types::is_class, nullptr, true, "Error: expected a class.", nullptr},
    {92, &Types::is_class, nullptr, false, "Error: expected to NOT find a class.", nullptr},
    {94, &Types::is_ptm, nullptr, true, "Error: expected a ptm (pointer to member).", nullptr},
    {98, &Types::is_const, nullptr, true, "Error: expected is_const.", nullptr},
    {99, &Types::is_const, nullptr, false, "Error: expected !is_const.", nullptr},
    {102, &Types::is_far, nullptr, true, "Error: expected is_far.", nullptr},
    {103, &Types::is_far, nullptr, false, "Error: expected !is_far.", nullptr},
    {104, &Types::is_near, nullptr, true, "Error: expected is_near.", nullptr},
    {105, &Types::is_near, nullptr, false, "Error: expected !is_near.", nullptr},
    {152, &Types::is_typedef, nullptr, true, "Error: the type is not a typedef.", "Verified that we have a typedef."},
    {156, &Types::is_bool, nullptr, true, "Error: expected is_bool().", nullptr},
};

struct KindCheck {
  int code;
  int kind;
  const char* failure;
};

// Code and kind are unrelated numbers: code 1 tests for kind 8, code 5 for kind 4. The array kind
// 8 is repeated as kArrayKind in TypeCommands.cpp, and the two must agree.
constexpr KindCheck kKindChecks[] = {
    {1, 8, "Error: expected a tpk_array."},
    {2, 13, "Error: expected a tpk_struct."},
    {4, 11, "Error: expected a tpk_enum."},
    {5, 4, "Error: expected a tpk_pointer."},
};

// The row of a code; a code without a row does not compile.
template <class Row, std::size_t N>
constexpr const Row& row_of(const Row (&rows)[N], int code) {
  for (const Row& row : rows)
    if (row.code == code) return row;
  // Reached only when no row matches. A throw cannot be part of a constant expression, so the
  // static constexpr reference in the caller fails to compile and nothing is raised at run time.
  throw "no row for this code";
}

// One instance per code gives each check the plain signature the command table needs, while what
// differs stays in the row. The current type is read and not changed.
template <int Code>
void check_predicate(CommandContext& context) {
  static constexpr const PredicateCheck& check = row_of(kPredicateChecks, Code);
  Types* types = context.type_package();
  if (!types) return;
  const kvx_type type = context.state.current_type;
  // The second predicate is called only if there is one and the first said no. For code 67, a type
  // that is_long rejects still passes when is_long_variant accepts it; for code 16, a yes from
  // is_ioport is the failure.
  const bool answer = (types->*check.first)(type) || (check.second && (types->*check.second)(type));
  if (answer != check.expected) {
    context.fail(check.failure);
    return;
  }
  // Decided for each instance while compiling, so puts exists only where there is a text and
  // cannot receive a null pointer.
  if constexpr (check.success != nullptr) std::puts(check.success);
}

template <int Code>
void check_kind(CommandContext& context) {
  static constexpr const KindCheck& check = row_of(kKindChecks, Code);
  Types* types = context.type_package();
  if (!types) return;
  if (types->get_type_kind(context.state.current_type) != check.kind) context.fail(check.failure);
}

// Steps that move the current type, silently.
using TypeStep = kvx_type (Types::*)(kvx_type);

// The step is a template argument, unlike in the function of the same name in TypeCommands.cpp,
// because a table entry is called with the context alone.
template <TypeStep Step>
void step_type(CommandContext& context) {
  if (Types* types = context.type_package()) context.state.current_type = (types->*Step)(context.state.current_type);
}

// TypeCode is the type package's own number and not the V code: V 52 asks for 17 and V 167 for 19.
template <int TypeCode>
void select_type_by_code(CommandContext& context) {
  if (Types* types = context.type_package()) context.state.current_type = types->get_type_by_code(TypeCode);
}

// Takes up the type left by the last member query, for example one stored by select_listed_member
// in TypeCommands.cpp. No type package is needed, because nothing is asked of the reader.
void select_queried_type(CommandContext& context) {
  context.state.current_type = context.state.member_query.type;
}

// Names and counts.
void check_type_name(CommandContext& context) {
  auto name = context.quoted_at(5, 7);
  if (!name) return;
  Types* types = context.type_package();
  if (!types) return;
  const char* actual = types->get_type_name(context.state.current_type);
  // The std::string copy gives %s a terminated text and lives until failf returns. text_or_empty
  // does the same service for a null actual name in the message.
  if (!matches_underscore_tolerant(actual, name->text))
    context.failf("Error: expected the type to be named %s, actual is %s.\n", std::string(name->text).c_str(),
                  text_or_empty(actual));
}

// The whole name must be equal here, where check_type_name goes through the underscore-tolerant
// match.
void check_typedef_name(CommandContext& context) {
  // The quote may stand anywhere on the line, so it is searched for and not expected at column 5
  // as in check_type_name.
  const std::size_t open = context.line.find('"', 0);
  if (open == ScriptLine::npos) {
    context.missing("quoted text");
    return;
  }
  auto name = context.quoted_at(open, open + 2);
  if (!name) return;
  Types* types = context.type_package();
  if (!types) return;
  const char* actual = text_or_empty(types->get_typedef_name(context.state.current_type));
  if (name->text != actual)
    context.failf("Error: expected the typedef to be named %s, actual is %s.\n", std::string(name->text).c_str(),
                  actual);
}

// A count or size of the current type (or of the package) against the
// number after the code.
struct CountCheck {
  int code;
  int (*actual)(Types&, kvx_type);
  const char* failure;  // expected, actual
};

// Lambdas without captures convert to plain function pointers, which lets the table be constexpr.
// Code 157 ignores the type, because the number of typedefs belongs to the package.
constexpr CountCheck kCountChecks[] = {
    {53, [](Types& t, kvx_type type) { return t.get_alignment(type); },
     "Error: type's expected align is %d, actual is %d.\n"},
    {79, [](Types& t, kvx_type type) { return t.get_num_elements(type); },
     "Error: expected %d array elements, but found %d.\n"},
    {157, [](Types& t, kvx_type) { return t.get_num_typedefs(); }, "Error: expected %d typedefs, but found %d\n"},
};

template <int Code>
void check_count(CommandContext& context) {
  static constexpr const CountCheck& check = row_of(kCountChecks, Code);
  auto expected = context.int_after_code();
  if (!expected) return;
  Types* types = context.type_package();
  if (!types) return;
  const int actual = check.actual(*types, context.state.current_type);
  // The row's text is a format with two %d, filled in this order: V 79 with 4 on the line and an
  // array of 3 elements reports expected 4, found 3.
  if (actual != *expected) context.failf(check.failure, *expected, actual);
}

// V 24 and V 25: every UDT becomes current in turn; those named exactly so
// are counted.
std::optional<int> count_udts_named(CommandContext& context, const std::string& name) {
  // An empty result means there was no package to search, which callers must tell apart from a
  // count of 0.
  Types* types = context.type_package();
  if (!types) return std::nullopt;
  int count = 0;
  const int udts = types->get_num_udts();
  for (int i = 0; i < udts; ++i) {
    // After the loop current_type is the last UDT of the list, whichever names matched; an empty
    // list leaves it alone.
    context.state.current_type = types->get_udt(i);
    if (name == text_or_empty(types->get_type_name(context.state.current_type))) ++count;
  }
  return count;
}

void check_one_udt(CommandContext& context) {
  auto name = context.word(5, "UDT name");
  if (!name) return;
  auto count = count_udts_named(context, *name);
  if (!count) return;
  // Several matches are possible because the search does not stop at the first: with UDTs Foo, Bar
  // and Foo, the operand Foo gives 2.
  if (*count == 0)
    context.failf("Error: expected one UDT \"%s\", but found zero.\n", name->c_str());
  else if (*count > 1)
    context.failf("Error: expected one UDT \"%s\", but found %d.\n", name->c_str(), *count);
  std::printf("Match: found only one UDT named %s\n", name->c_str());
}

void check_no_udt(CommandContext& context) {
  auto name = context.word(5, "UDT name");
  if (!name) return;
  auto count = count_udts_named(context, *name);
  if (!count) return;
  // The comparison was exact, so for the operand Foo a UDT named _Foo does not count as a match.
  if (*count > 0) context.failf("Error: expected zero UDT's \"%s\", but found %d.\n", name->c_str(), *count);
  std::printf("Match: found zero one UDT's named %s\n", name->c_str());
}

// In the rows of check_predicate, check_kind and check_count the code stands twice, and both
// numbers must agree: the first is the V code, the template argument picks the row with the
// check's data. A row {6, check_predicate<7>} would compile and test for a double under code 6.
const CodedCommand kTypeCheckCodes[] = {
    {1, check_kind<1>},
    {2, check_kind<2>},
    {3, check_member_name},
    {4, check_kind<4>},
    {5, check_kind<5>},
    {6, check_predicate<6>},
    {7, check_predicate<7>},
    {9, check_is_bitfield},
    {10, check_not_bitfield},
    {11, check_member_loc},
    {12, check_bitfield_size},
    {13, check_nth_bclass},
    {14, check_type_name},
    {15, check_predicate<15>},
    {16, check_predicate<16>},
    {17, check_predicate<17>},
    {18, check_predicate<18>},
    {19, check_predicate<19>},
    {20, check_predicate<20>},
    {24, check_one_udt},
    {25, check_no_udt},
    {27, check_predicate<27>},
    {28, check_predicate<28>},
    {48, check_predicate<48>},
    {49, check_predicate<49>},
    {50, check_predicate<50>},
    {51, check_predicate<51>},
    {52, select_type_by_code<17>},
    {53, check_count<53>},
    {56, check_etor_at},
    {58, check_predicate<58>},
    {59, check_predicate<59>},
    {61, select_queried_type},
    {62, check_predicate<62>},
    {63, check_predicate<63>},
    {64, check_predicate<64>},
    {65, check_predicate<65>},
    {66, check_predicate<66>},
    {67, check_predicate<67>},
    {68, check_predicate<68>},
    {69, check_stack_member_name},
    {70, check_predicate<70>},
    {72, check_predicate<72>},
    {73, check_predicate<73>},
    {74, check_etor},
    {75, check_predicate<75>},
    {76, check_predicate<76>},
    {78, check_predicate<78>},
    {79, check_count<79>},
    {80, check_predicate<80>},
    {81, check_predicate<81>},
    {83, check_member_function},
    {84, check_base_class},
    {85, check_predicate<85>},
    {86, check_predicate<86>},
    {88, check_member_access},
    {90, select_stack_member_type},
    {91, check_predicate<91>},
    {92, check_predicate<92>},
    {94, check_predicate<94>},
    {95, step_type<&Types::map_type_b>},
    {96, step_type<&Types::map_type_c>},
    {97, check_typedef_name},
    {98, check_predicate<98>},
    {99, check_predicate<99>},
    {102, check_predicate<102>},
    {103, check_predicate<103>},
    {104, check_predicate<104>},
    {105, check_predicate<105>},
    {144, query_first_member_of_globals},
    {152, check_predicate<152>},
    {153, step_type<&Types::map_type_f>},
    {156, check_predicate<156>},
    {157, check_count<157>},
    {167, select_type_by_code<19>},
};

}  // namespace

// Stands after kTypeCheckCodes, since namespace-scope objects of one file are initialised in the
// order of their definitions. A const at this level can be used from other files only if an extern
// declaration came before it.
const CommandTable kTypeChecks = make_table('V', kTypeCheckCodes);

}  // namespace readerprobe
