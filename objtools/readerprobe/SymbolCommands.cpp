// Symbol and function selection: A 15, A 19 to A 23, F, S and S2.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CommandContext.h"
#include "Commands.h"

namespace readerprobe {

namespace {

// Maps null to an empty string, because printf's %s and a comparison with std::string both need a
// real pointer.
const char* text_or_empty(const char* text) {
  return text ? text : "";
}

constexpr int kFunctionKind = 10;
constexpr int kAbsoluteSymbol = 5;

}  // namespace

// Reads one entry of current_function, so the function has to be selected before this command.
// Without an operand or file info the earlier entry stays in place.
void select_line_entry(CommandContext& context) {
  auto index = context.int_after_code("line entry number");
  if (!index) return;
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  // These starting values are what gets recorded if get_lnno leaves an output alone: 0 for line
  // and address, an empty string for the null file name.
  int line = 0;
  int column = 0;
  int further = 0;
  kvx::address_type address = 0;
  const char* file = nullptr;
  info->get_lnno(context.state.current_function, *index, line, address, column, file, further);
  LineEntry& entry = context.state.current_line_entry;
  entry.line = line;
  entry.address = address;
  entry.file_name = text_or_empty(file);
}

void select_global(CommandContext& context) {
  // Columns count from 0: in a line such as "A 19 7" the two-digit code ends at column 3 and the
  // operand begins at 5.
  auto index = context.int_operand(5, "symbol index");
  if (!index) return;
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  // With 12 globals, index 11 is accepted, while 12 and -1 are refused. A refused index keeps the
  // earlier current_symbol.
  if (*index < 0 || *index >= info->get_num_global_syms()) {
    context.failf("Error: illegal index of %d.\n", *index);
    return;
  }
  context.state.current_symbol = info->get_global_sym(*index);
}

// A 20 to A 23 exercise the reader's lists; the names they ask for are not
// used.
void walk_globals(CommandContext& context) {
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  const int count = info->get_num_global_syms();
  std::printf("Iterating over %d Globals\n", count);
  for (int i = 0; i < count; ++i) {
    context.state.current_symbol = info->get_global_sym(i);
    info->get_sym_name(context.state.current_symbol);
  }
}

void walk_functions(CommandContext& context) {
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  const int count = info->get_num_funcs();
  std::printf("Iterating over %d Functions\n", count);
  for (int i = 0; i < count; ++i) {
    kvx_sym function = info->get_func(i);
    info->get_sym_name(context.state.current_symbol);
    // Locals are looked up through this round's function, and current_function stays as it was.
    // current_symbol ends on the last local visited; a function without locals does not move it.
    const int locals = info->get_num_local_syms(function);
    for (int j = 0; j < locals; ++j) context.state.current_symbol = info->get_local_sym(function, j);
  }
}

void walk_types(CommandContext& context) {
  kvx::Ckvx_type_package* types = context.type_package();
  if (!types) return;
  // UDTs and typedefs are separate lists, each indexed from 0, hence two loops. If there are
  // typedefs, the last of them ends up as current_type.
  const int udts = types->get_num_udts();
  const int typedefs = types->get_num_typedefs();
  std::printf("Iterating over %d types\n", udts + typedefs);
  for (int i = 0; i < udts; ++i) {
    context.state.current_type = types->get_udt(i);
    types->get_type_name(context.state.current_type);
  }
  for (int i = 0; i < typedefs; ++i) {
    context.state.current_type = types->get_typedef(i);
    types->get_type_name(context.state.current_type);
  }
}

void walk_at_random(CommandContext& context) {
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  kvx::Ckvx_type_package* types = context.type_package();
  if (!types) return;
  DriverState& state = context.state;
  // Held as long long so that the sum of the four counts, and its double below, cannot overflow.
  const long long globals = info->get_num_global_syms();
  const long long functions = info->get_num_funcs();
  const long long udts = types->get_num_udts();
  const long long typedefs = types->get_num_typedefs();
  const long long total = globals + functions + udts + typedefs;
  std::printf("Randomly access %d times from %d globals, %d funcs %d types\n", static_cast<int>(2 * total),
              static_cast<int>(globals), static_cast<int>(functions), static_cast<int>(udts + typedefs));
  // With nothing to pick from, the remainder by total in the loop would divide by zero.
  if (total <= 0) return;
  // The C library's generator, never seeded: every run draws the same.
  for (long long draw = 0; draw < 2 * total; ++draw) {
    // One number picks from four lists laid end to end, and each failed test subtracts the length
    // of the list just passed. With 3 globals, 2 functions, 4 UDTs and 1 typedef, 7 becomes 4,
    // then 2, and selects UDT 2; 9 becomes 6, then 4, and selects typedef 4 - 4 = 0.
    long long r = std::rand() % total;
    if (r < globals) {
      state.current_symbol = info->get_global_sym(static_cast<int>(r));
      info->get_sym_name(state.current_symbol);
    } else if ((r -= globals) < functions) {
      state.current_symbol = info->get_func(static_cast<int>(r));
      info->get_sym_name(state.current_symbol);
    } else if ((r -= functions) < udts) {
      state.current_type = types->get_udt(static_cast<int>(r));
      types->get_type_name(state.current_type);
    } else {
      state.current_type = types->get_typedef(static_cast<int>(r - udts));
      types->get_type_name(state.current_type);
    }
  }
}

void select_function(CommandContext& context) {
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  kvx::Ckvx_type_package* types = context.type_package();
  if (!types) return;
  DriverState& state = context.state;
  // A symbol of another kind is reported, yet it still becomes current_function, so later commands
  // work from it either way.
  if (types->get_type_kind(info->get_sym_type(state.current_symbol)) != kFunctionKind)
    context.fail("Error: this symbol should have been a function.");
  state.current_function = state.current_symbol;
}

void check_num_params(CommandContext& context) {
  auto expected = context.int_after_code();
  if (!expected) return;
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  const int found = info->get_num_local_syms(context.state.current_function);
  if (found != *expected) context.failf("Error: expected %d params, but found %d.\n", *expected, found);
}

void select_param(CommandContext& context) {
  auto number = context.int_after_code("parameter number");
  if (!number) return;
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  // Parameters count from 1.  The reader answers an index outside the list
  // with none, which then is the current symbol: later checks see nothing
  // selected rather than the symbol selected before.
  const int index = as_c_int(static_cast<long long>(*number) - 1);
  const kvx_sym param = context.state.current_symbol = info->get_local_sym(context.state.current_function, index);
  if (!param) context.failf("Error: could not get parameter #%d (1-based)\n", *number);
}

void symbol_command(CommandContext& context) {
  // In "S name" the operand starts at column 2; in "S2 name" the digit moves it to column 3.
  const bool skip_absolute = context.line.at(1) == '2';
  auto name = context.word(skip_absolute ? 3 : 2, "symbol name");
  if (!name) return;
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  DriverState& state = context.state;

  using Lookup = int (kvx::Ckvx_file_info::*)(const char*, kvx_sym&);
  // The order decides between equal names, since the first hit wins: a name borne by a function
  // and a label gives the function. A finder answers -1 for no match.
  static const Lookup kLookups[] = {&kvx::Ckvx_file_info::find_func_by_name,
                                    &kvx::Ckvx_file_info::find_nonvoid_var_by_name,
                                    &kvx::Ckvx_file_info::find_label_by_name};
  int index = -1;
  for (Lookup lookup : kLookups) {
    index = (info->*lookup)(name->c_str(), state.current_symbol);
    if (index != -1) break;
  }
  if (index == -1) {
    context.failf("Error: could not find symbol %s.\n", name->c_str());
    return;
  }

  if (skip_absolute) {
    // S2: an absolute symbol gives way to the next global that is not one.
    const int count = info->get_num_global_syms();
    // The index from the lookup goes on as a position in the global list. With 6 globals and an
    // absolute symbol at 4, entry 5 is tried next; if that is absolute too, 6 ends the search with
    // an error.
    while (info->get_symbol_type(state.current_symbol) == kAbsoluteSymbol) {
      if (++index >= count) {
        context.fail("Error: stepped too far into the global symbol array!");
        return;
      }
      state.current_symbol = info->get_global_sym(index);
    }
  }

  const char* found = text_or_empty(info->get_sym_name(state.current_symbol));
  const char* second = text_or_empty(info->get_sym_second_name(state.current_symbol));
  // The names are those of the symbol finally selected, because the S2 loop may have moved to one
  // with another name. Either of its two names may match.
  if (*name != found && *name != second)
    context.failf("Error: found symbol \"%s\" instead of \"%s\".\n", found, name->c_str());
  std::printf("Found global symbol \"%s\"\n", found);
}

}  // namespace readerprobe
