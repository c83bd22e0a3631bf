// The V codes that check the members of the current type: data members,
// base classes, enumerators and member functions.  The ones that walk a
// list up to entry n stop where the reader says the list ends, and every
// output of a query starts as none, so a short list never leaves stale
// values behind.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "CommandContext.h"
#include "NameCompare.h"
#include "OperandScanner.h"
#include "TypeChecks.h"

namespace readerprobe {

namespace {

using Types = kvx::Ckvx_type_package;

// Access codes as the type package gives them.
const char* access_name(int access) {
  static const char* const kNames[] = {"public", "protected", "private"};
  return access >= 0 && access < 3 ? kNames[access] : "unknown";
}

// An access word of a script line: "public..." 0, "protected..." 1, any
// other word 2.
int access_code(std::string_view word) {
  // Only the start of the word counts, so "public," or "protected:" still gives its code. An empty
  // word gives 2.
  if (word.substr(0, 6) == "public") return 0;
  if (word.substr(0, 9) == "protected") return 1;
  return 2;
}

// The word up to its first character that is not a letter.
std::string letters_of(std::string_view word) {
  // isalpha is defined only for values of an unsigned char, so the cast keeps characters above 127
  // valid. For the word "public;" the messages then print "public".
  std::size_t end = 0;
  while (end < word.size() && std::isalpha(static_cast<unsigned char>(word[end]))) ++end;
  return std::string(word.substr(0, end));
}

// The exact spelling matters, since check_member_function compares the words of the script line
// with this text.
const char* true_or_false(bool value) {
  return value ? "true" : "false";
}

// current_type becomes the top of the type stack, which stays there.
bool take_stack_top(CommandContext& context) {
  if (context.state.type_stack.empty()) {
    context.fail("Error: the type stack is empty");
    return false;
  }
  // Overwrites whatever type earlier codes left, so callers do this after reading their operands:
  // a line with a missing operand leaves current_type as it was.
  context.state.current_type = context.state.type_stack.back();
  return true;
}

// Entry `n` (counted from 1) of a list that `query` reads by 0-based index;
// false when n is below 1 or the list ends before it.
template <class Query>
bool walk_to_entry(int n, Query query) {
  if (n < 1) return false;
  // For n = 3 the query runs with 0, 1 and 2, and the outputs left behind are those of the third
  // entry. On a list of two entries query(2) is the last call, so no index beyond the first
  // missing one is asked for.
  for (int i = 0; i < n; ++i)
    if (!query(i)) return false;
  return true;
}

// The parts of a data member that the checks read besides member_query.
struct DataMember {
  const char* name = nullptr;
  int access = 0;
};

bool query_mdata(Types& types, kvx_type type, int index, MemberQuery& query, DataMember& member) {
  bool further = false;
  bool has_vtbl_loc = false;
  int vtbl_loc = 0;
  query = MemberQuery{};
  member = DataMember{};
  return types.get_mdata(type, index, member.name, query.type, query.loc, member.access, query.is_bitfield, further,
                         query.bitfld_size, has_vtbl_loc, vtbl_loc);
}

// Bits joined with |. kFromStack starts from the stack's top instead of current_type, kName and
// kAccess each read one more operand and compare it, and kSelect moves current_type on to the
// member's type.
enum MemberCheckFlags { kFromStack = 1, kName = 2, kAccess = 4, kSelect = 8 };

// V 3, V 69, V 88 and V 90: data member n of the current type (or of the
// type on top of the stack) into member_query, then the checks `flags`
// ask for.
void check_data_member(CommandContext& context, int flags) {
  OperandScanner operands = OperandScanner::after_code(context);
  auto n = operands.number("member number");
  if (!n) return;
  // The words are taken in line order, name before access, and only when their flag is set. They
  // are copied into strings because the messages need zero-terminated text.
  const std::string name(flags & kName ? operands.word_after_blank() : std::string_view());
  const std::string access_word(flags & kAccess ? operands.word_after_blanks() : std::string_view());
  Types* types = context.type_package();
  if (!types) return;
  if ((flags & kFromStack) && !take_stack_top(context)) return;

  DriverState& state = context.state;
  DataMember member;
  // The results go straight into state.member_query, where the bitfield, loc and size checks look
  // for them later; member lives only for the comparisons below.
  if (!walk_to_entry(*n, [&](int i) { return query_mdata(*types, state.current_type, i, state.member_query, member); }))
    context.fail("Error: mdata list is too small");

  if (flags & kAccess && access_code(access_word) != member.access)
    context.failf("Error: expected access of \"%s\" does not match \"%s\"\n", letters_of(access_word).c_str(),
                  access_name(member.access));
  if (flags & kName && !matches_underscore_tolerant(member.name, name))
    context.failf("Error: name of \"%s\" does not match \"%s\"\n", name.c_str(), text_or_empty(member.name));
  // From here on the codes that work on current_type look at the member's type. The type stack is
  // untouched, so another kFromStack code starts again from the same class.
  if (flags & kSelect) state.current_type = state.member_query.type;
}

// A fact of the last data-member query against the number at column 5.
void check_member_number(CommandContext& context, int actual, const char* failure) {
  auto expected = context.int_operand(5);
  if (!expected) return;
  // failure must be a format with two %d, the expected number first and the found one second.
  if (actual != *expected) context.failf(failure, *expected, actual);
}

struct BaseClass {
  kvx_type type = 0;
  int offset = 0;
  int access = 0;
  bool is_virtual = false;
};

// Returning false is what walk_to_entry takes as the end of the list. Clearing base first drops
// the values of the step before.
bool query_bclass(Types& types, kvx_type type, int index, BaseClass& base) {
  base = BaseClass{};
  return types.get_bclass(type, index, base.type, base.offset, base.access, base.is_virtual);
}

struct Enumerator {
  const char* name = nullptr;
  int value = 0;
};

bool query_etor(Types& types, kvx_type type, int index, Enumerator& etor) {
  etor = Enumerator{};
  return types.get_etor(type, index, etor.name, etor.value);
}

// The fields stand in the order of the get_mfunc arguments, which differs from the order of the
// flag words in a V 83 line; kFunctionFlags links the two.
struct MemberFunction {
  const char* name = nullptr;
  kvx_type type = 0;
  int access = 0;
  int vtbl_index = 0;
  bool is_inline = false;
  bool is_virtual = false;
  bool is_pure = false;
  bool is_static = false;
};

bool query_mfunc(Types& types, kvx_type type, int index, MemberFunction& f) {
  f = MemberFunction{};
  return types.get_mfunc(type, index, f.name, f.type, f.access, f.vtbl_index, f.is_inline, f.is_virtual, f.is_pure,
                         f.is_static);
}

// The inline, static, virtual and pure words of V 83, each against its
// flag, in this order.
struct FunctionFlag {
  const char* failure;
  bool MemberFunction::*flag;
};

// Row i belongs to flag_words[i] in check_member_function. That array and its loop both have a
// fixed size of 4, so a new row needs both changed.
const FunctionFlag kFunctionFlags[] = {
    {"Error: expected \"inline\" to be %s, but found %s\n", &MemberFunction::is_inline},
    {"Error: expected \"static\" to be %s, but found %s\n", &MemberFunction::is_static},
    {"Error: expected \"virtual\" to be %s, but found %s\n", &MemberFunction::is_virtual},
    {"Error: expected \"pure\" to be %s, but found %s\n", &MemberFunction::is_pure},
};

}  // namespace

// Works on current_type as it stands and does not move it, so several lines in a row can check
// members of one class.
void check_member_name(CommandContext& context) {
  check_data_member(context, kName);
}

void check_stack_member_name(CommandContext& context) {
  check_data_member(context, kFromStack | kName | kSelect);
}

void check_member_access(CommandContext& context) {
  check_data_member(context, kFromStack | kName | kAccess | kSelect);
}

void select_stack_member_type(CommandContext& context) {
  check_data_member(context, kFromStack | kSelect);
}

// Reads what the last data member query left in the state, so a code that runs such a query has to
// come earlier in the script.
void check_is_bitfield(CommandContext& context) {
  if (!context.state.member_query.is_bitfield) context.fail("Error: expected is_bitfield().");
}

void check_not_bitfield(CommandContext& context) {
  if (context.state.member_query.is_bitfield) context.fail("Error: expected !is_bitfield().");
}

void check_member_loc(CommandContext& context) {
  check_member_number(context, context.state.member_query.loc, "Error: expected a loc() of %d, not %d.\n");
}

void check_bitfield_size(CommandContext& context) {
  check_member_number(context, context.state.member_query.bitfld_size,
                      "Error: expected a bitfld_size() of %d, not %d.\n");
}

// Exercises the reader rather than checking it: the results of the queries are not looked at, so a
// global whose type has no data members is no failure. Afterwards the state holds the last global,
// its type and the query of its first member; with no globals it stays as it was.
void query_first_member_of_globals(CommandContext& context) {
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  Types* types = context.type_package();
  if (!types) return;
  DriverState& state = context.state;
  const int globals = info->get_num_global_syms();
  for (int i = 0; i < globals; ++i) {
    state.current_symbol = info->get_global_sym(i);
    state.current_type = info->get_sym_type(state.current_symbol);
    DataMember member;
    query_mdata(*types, state.current_type, 0, state.member_query, member);
  }
}

void check_nth_bclass(CommandContext& context) {
  auto n = context.int_after_code("base class number");
  if (!n) return;
  Types* types = context.type_package();
  if (!types) return;
  BaseClass base;
  // Asks for one index directly instead of walking there: n = 2 queries index 1. The n < 1 test
  // comes first so that a negative index is never passed on. Only the entry's existence is
  // checked, and current_type stays.
  if (*n < 1 || !query_bclass(*types, context.state.current_type, *n - 1, base))
    context.fail("Error: bclass list is too small");
}

// The operands come in the order base class number, quoted name, offset, virtual word, access
// word. The stack's top is the derived class whose list of bases is walked.
void check_base_class(CommandContext& context) {
  OperandScanner operands = OperandScanner::after_code(context);
  auto n = operands.number("base class number");
  if (!n) return;
  auto name = operands.quoted();
  if (!name) return;
  auto offset = operands.number("offset");
  if (!offset) return;
  const std::string_view virtual_word = operands.word_after_blanks();
  const std::string_view access_word = operands.word_after_blanks();
  Types* types = context.type_package();
  if (!types) return;
  if (!take_stack_top(context)) return;

  DriverState& state = context.state;
  BaseClass base;
  if (!walk_to_entry(*n, [&](int i) { return query_bclass(*types, state.current_type, i, base); }))
    context.fail("Error: the bclass list is too small");

  const char* base_name = types->get_type_name(base.type);
  if (!matches_underscore_tolerant(base_name, name->text))
    context.failf("Error: expected CSU name \"%s\", but found \"%s\"\n", std::string(name->text).c_str(),
                  text_or_empty(base_name));
  if (*offset != base.offset) context.failf("Error: expected offset of %d, but found %d\n", *offset, base.offset);
  // A word that does not begin with "false" asks for a virtual base, an empty word included;
  // "false," still counts as false.
  const bool expected_virtual = virtual_word.substr(0, 5) != "false";
  if (expected_virtual != base.is_virtual)
    context.failf("Error: expected is_virtual to be %s, but found %s\n", true_or_false(expected_virtual),
                  true_or_false(base.is_virtual));
  if (access_code(access_word) != base.access)
    context.failf("Error: expected access of \"%s\" does not match \"%s\"\n", letters_of(access_word).c_str(),
                  access_name(base.access));
  state.current_type = base.type;
}

void check_etor_at(CommandContext& context) {
  OperandScanner operands = OperandScanner::after_code(context);
  auto index = operands.number("enumerator number");
  if (!index) return;
  const std::string name(operands.word_after_blank());
  auto value = operands.number("enumerator value");
  if (!value) return;
  Types* types = context.type_package();
  if (!types) return;
  Enumerator etor;
  // The operand is used as a 0-based index with no walk, so index 1 here is the enumerator that
  // check_etor calls number 2.
  if (!query_etor(*types, context.state.current_type, *index, etor)) context.fail("Error: etor list is too small");
  const char* actual = text_or_empty(etor.name);
  // The names must be equal here, while check_etor accepts what matches_underscore_tolerant
  // accepts.
  if (name != actual)
    context.failf("Error: actual name of \"%s\" does not match \"%s\"\n", actual, name.c_str());
  if (etor.value != *value)
    context.failf("Error: actual value of \"%d\" does not match \"%d\"\n", etor.value, *value);
}

void check_etor(CommandContext& context) {
  OperandScanner operands = OperandScanner::after_code(context);
  auto n = operands.number("enumerator number");
  if (!n) return;
  const std::string name(operands.word_after_blank());
  auto value = operands.number("enumerator value");
  if (!value) return;
  Types* types = context.type_package();
  if (!types) return;
  Enumerator etor;
  if (!walk_to_entry(*n, [&](int i) { return query_etor(*types, context.state.current_type, i, etor); }))
    context.fail("Error: enum list is too small");
  if (!matches_underscore_tolerant(etor.name, name))
    context.failf("Error: name of \"%s\" does not match \"%s\"\n", name.c_str(), text_or_empty(etor.name));
  if (etor.value != *value)
    context.failf("Error: expected enum value of %d does not match %d\n", *value, etor.value);
}

void check_member_function(CommandContext& context) {
  OperandScanner operands = OperandScanner::after_code(context);
  auto n = operands.number("member function number");
  if (!n) return;
  auto name = operands.quoted(1);
  if (!name) return;
  auto vtbl_index = operands.number("vtable index");
  if (!vtbl_index) return;
  const std::string access_word(operands.word_after_blanks());
  std::string flag_words[4];
  for (std::string& word : flag_words) word = std::string(operands.word_after_blanks());
  Types* types = context.type_package();
  if (!types) return;
  if (!take_stack_top(context)) return;

  DriverState& state = context.state;
  MemberFunction function;
  if (!walk_to_entry(*n, [&](int i) { return query_mfunc(*types, state.current_type, i, function); }))
    context.fail("Error: mfunc list is too small");

  const char* actual_name = text_or_empty(function.name);
  if (name->text != actual_name)
    context.failf("Error: name of \"%s\" does not match \"%s\"\n", std::string(name->text).c_str(), actual_name);
  if (*vtbl_index != function.vtbl_index)
    context.failf("Error: expected vtable index of %d, but found %d\n", *vtbl_index, function.vtbl_index);
  const char* actual_access = access_name(function.access);
  // The whole word must equal the access name here, whereas the data member and base class checks
  // accept a word that only begins with it.
  if (access_word != actual_access)
    context.failf("Error: expected access of \"%s\" does not match \"%s\"\n", access_word.c_str(), actual_access);
  for (std::size_t i = 0; i < 4; ++i) {
    // The .* operator binds after the index and the dot, so this reads the field of function that
    // row i points to. The text must match exactly: "True" or "1" fails even when the flag is set.
    const char* actual = true_or_false(function.*kFunctionFlags[i].flag);
    if (flag_words[i] != actual) context.failf(kFunctionFlags[i].failure, flag_words[i].c_str(), actual);
  }
  state.current_type = function.type;
}

}  // namespace readerprobe
