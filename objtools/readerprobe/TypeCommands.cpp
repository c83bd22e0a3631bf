// Type selection and the type stack: A 16 to A 18, T, R, Z and P.
#include <cstdio>
#include <string>
#include <string_view>

#include "CommandContext.h"
#include "Commands.h"

namespace readerprobe {

namespace {

constexpr int kArrayKind = 8;

using TypeStep = kvx_type (kvx::Ckvx_type_package::*)(kvx_type);

// current_type becomes the result of one or two steps of the type package.
void step_type(CommandContext& context, TypeStep step, TypeStep first = nullptr) {
  kvx::Ckvx_type_package* types = context.type_package();
  if (!types) return;
  kvx_type type = context.state.current_type;
  // first runs before step although it is passed last, which lets it default to null. The steps
  // work on a local value, and current_type changes once, at the end.
  if (first) type = (types->*first)(type);
  context.state.current_type = (types->*step)(type);
}

// Selects entry n (counted from 1) of a type list whose length the script
// cannot know; n is read at column 4.
using TypeCount = int (kvx::Ckvx_type_package::*)();
using TypeAt = kvx_type (kvx::Ckvx_type_package::*)(int);

// Returns the package so that the caller can go on with it, or null when the operand, the package
// or the range check failed; current_type is then unchanged.
kvx::Ckvx_type_package* select_listed_type(CommandContext& context, TypeCount count_of, TypeAt at,
                                           const char* error) {
  auto n = context.int_operand(4, "type number");
  if (!n) return nullptr;
  kvx::Ckvx_type_package* types = context.type_package();
  if (!types) return nullptr;
  const int count = (types->*count_of)();
  // With 5 entries, 1 to 5 are accepted and reach the reader as 0 to 4. The error format receives
  // n first and then count.
  if (*n > count || *n < 1) {
    context.failf(error, *n, count);
    return nullptr;
  }
  context.state.current_type = (types->*at)(*n - 1);
  return types;
}

// T 3 and T 7: walks a member list up to entry n (counted from 1), which
// becomes the queried type of member_query and then current_type, also
// when the list is too short.  The walk stops where the list ends.
template <class Query>
void select_listed_member(CommandContext& context, const char* too_small, Query query) {
  auto n = context.int_after_code("member number");
  if (!n) return;
  kvx::Ckvx_type_package* types = context.type_package();
  if (!types) return;
  DriverState& state = context.state;
  // For n below 1 this is false at once, so no query runs and member_query keeps what an earlier
  // command left there. For n = 3 the entries 0, 1 and 2 are asked for in turn, and the first
  // false answer ends the loop.
  bool found = *n >= 1;
  for (int i = 0; found && i < *n; ++i) found = query(*types, state.current_type, i, state.member_query);
  if (!found) context.fail(too_small);
  // current_type is the parent type in each query above, so it may be replaced only after the
  // walk.
  state.current_type = state.member_query.type;
}

// An underscore followed by text that begins with the whole expected name.
bool matches_udt_name(std::string_view actual, std::string_view expected) {
  // For Foo, both _Foo and _FooBar match, but FooBar does not: without the underscore the names
  // must be equal. The test for empty comes first because actual[0] and substr(1) need at least
  // one character.
  return actual == expected ||
         (!actual.empty() && actual[0] == '_' && actual.substr(1, expected.size()) == expected);
}

}  // namespace

// Sets a flag of its own and does not clear the little-endian one, so both can be set together.
void request_big_endian(CommandContext& context) {
  context.state.big_endian_requested = true;
}

void request_little_endian(CommandContext& context) {
  context.state.little_endian_requested = true;
}

void map_type_e_step(CommandContext& context) {
  step_type(context, &kvx::Ckvx_type_package::map_type_e);
}

void select_symbol_type(CommandContext& context) {
  if (kvx::Ckvx_file_info* info = context.file_info())
    context.state.current_type = info->get_sym_type(context.state.current_symbol);
}

void select_element_type(CommandContext& context) {
  kvx::Ckvx_type_package* types = context.type_package();
  if (!types) return;
  DriverState& state = context.state;
  if (types->get_type_kind(state.current_type) != kArrayKind) context.fail("Error: expected a tpk_array.");
  state.current_type = types->get_element_type(state.current_type);
}

void select_member_type(CommandContext& context) {
  select_listed_member(context, "Error: mdata list is too small",
                       [](kvx::Ckvx_type_package& types, kvx_type type, int i, MemberQuery& query) {
                         const char* name = nullptr;
                         int access = 0;
                         bool further = false;
                         bool has_vtbl_loc = false;
                         int vtbl_loc = 0;
                         // Cleared before each query so that no data of the previous entry
                         // survives in fields get_mdata leaves alone. The locals above only
                         // receive outputs that are not kept.
                         query = MemberQuery{};
                         return types.get_mdata(type, i, name, query.type, query.loc, access, query.is_bitfield,
                                                further, query.bitfld_size, has_vtbl_loc, vtbl_loc);
                       });
}

// The pointee is taken from the stripped type, as step_type applies its last argument first.
void select_pointee_type(CommandContext& context) {
  step_type(context, &kvx::Ckvx_type_package::get_pointee_type, &kvx::Ckvx_type_package::strip_type);
}

// The size is asked for only after a valid selection and the answer is dropped; size_command asks
// again.
void select_udt(CommandContext& context) {
  if (kvx::Ckvx_type_package* types =
          select_listed_type(context, &kvx::Ckvx_type_package::get_num_udts, &kvx::Ckvx_type_package::get_udt,
                             "Error: cannot get UDT #%d, there are only %d.\n"))
    types->get_size_in_bits(context.state.current_type);
}

void select_udt_by_name(CommandContext& context) {
  auto name = context.quoted_at(4, 6);
  if (!name) return;
  kvx::Ckvx_type_package* types = context.type_package();
  if (!types) return;
  const int count = types->get_num_udts();
  for (int i = 0; i < count; ++i) {
    kvx_type udt = types->get_udt(i);
    const char* actual = types->get_type_name(udt);
    // The first match in list order wins, so for Foo an earlier _FooBar is taken before a later
    // Foo.
    if (matches_udt_name(actual ? actual : "", name->text)) {
      context.state.current_type = udt;
      return;
    }
  }
  context.failf("Error: cannot find a UDT named %s.\n", std::string(name->text).c_str());
}

void select_base_type(CommandContext& context) {
  select_listed_member(context, "Error: bclass list is too small",
                       [](kvx::Ckvx_type_package& types, kvx_type type, int i, MemberQuery& query) {
                         int offset = 0;
                         int access = 0;
                         bool is_virtual = false;
                         // Only the type is reset, the one field of the query that is filled here;
                         // location and bit-field data stay from an earlier member query.
                         query.type = 0;
                         return types.get_bclass(type, i, query.type, offset, access, is_virtual);
                       });
}

void map_type_a_step(CommandContext& context) {
  step_type(context, &kvx::Ckvx_type_package::map_type_a, &kvx::Ckvx_type_package::strip_type);
}

void select_typedef(CommandContext& context) {
  select_listed_type(context, &kvx::Ckvx_type_package::get_num_typedefs, &kvx::Ckvx_type_package::get_typedef,
                     "Error: cannot get typedef #%d, there are only %d.\n");
}

void map_type_d_step(CommandContext& context) {
  step_type(context, &kvx::Ckvx_type_package::map_type_d);
}

void strip_command(CommandContext& context) {
  step_type(context, &kvx::Ckvx_type_package::strip_type);
}

void size_command(CommandContext& context) {
  // The size is given in bits, so a type of four 8-bit bytes needs 32 on the line.
  auto expected = context.int_operand(2, "size");
  if (!expected) return;
  kvx::Ckvx_type_package* types = context.type_package();
  if (!types) return;
  const int found = types->get_size_in_bits(context.state.current_type);
  if (found == *expected)
    std::printf("Verified that the type's size is %d bits.\n", found);
  else
    context.failf("Error: Expected %d bits, but the current type is %d bits.\n", *expected, found);
}

namespace {

void pop_type(CommandContext& context) {
  std::vector<kvx_type>& stack = context.state.type_stack;
  // back() and pop_back() are undefined on an empty vector; type_stack_command rules that case out
  // through needs_top. The value is copied out before its slot is removed.
  context.state.current_type = stack.back();
  stack.pop_back();
}

void push_type(CommandContext& context) {
  context.state.type_stack.push_back(context.state.current_type);
}

void top_type(CommandContext& context) {
  context.state.current_type = context.state.type_stack.back();
}

void check_top_type(CommandContext& context) {
  const kvx_type top = context.state.type_stack.back();
  const kvx_type current = context.state.current_type;
  if (top != current)
    context.failf("Error: expected type 0x%x on top of the stack, but found 0x%x\n", static_cast<unsigned>(current),
                  static_cast<unsigned>(top));
}

struct StackCommand {
  const char* prefix;
  // Must be true for a command that reads the top of the stack; push_type is the one that can
  // start from an empty stack.
  bool needs_top;
  void (*run)(CommandContext&);
};

// Matched by the beginning of the line, in this order.
const StackCommand kStackCommands[] = {
    {"POP", true, pop_type},
    {"PUSH", false, push_type},
    {"PTOP", true, top_type},
    {"PVTOP", true, check_top_type},
};

}  // namespace

void type_stack_command(CommandContext& context) {
  for (const StackCommand& command : kStackCommands) {
    // A matching beginning is enough, and the commands read nothing after it. No prefix here
    // begins another; if one did, the longer would have to stand first. A line that matches none
    // has no effect.
    if (!context.line.begins_with(command.prefix)) continue;
    if (command.needs_top && context.state.type_stack.empty())
      context.fail("Error: the type stack is empty");
    else
      command.run(context);
    return;
  }
}

}  // namespace readerprobe
