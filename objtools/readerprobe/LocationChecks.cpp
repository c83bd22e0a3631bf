// V codes on where symbols live: the kind of a location, register-indirect
// and CFA-based offsets and registers, address ranges, addresses by name,
// and selection of a symbol by its index in a list or by its address.
#include <cstdint>
#include <cstdio>
#include <string>

#include "VerificationSupport.h"
#include "VerificationTables.h"

namespace readerprobe {

namespace {

using File = kvx::Ckvx_file_info;
using Location = kvx::Ckvx_location;

// V 37, 38, 41: location 0 of the current symbol has that part.
struct LocationKind {
  // Gives true when the location has the wanted part; the caller has already ruled out a null
  // location.
  bool (*present)(Location&);
  const char* failure;
};

const LocationKind kSimpleAddress{[](Location& l) { return l.get_address_inf() != nullptr; },
                                  "Error: The symbol does not have a simple address."};
const LocationKind kSimpleRegister{[](Location& l) { return l.get_register_inf() != nullptr; },
                                   "Error: The symbol's location is not a simple register."};
const LocationKind kRegisterIndirect{[](Location& l) { return l.get_offset_inf() != nullptr; },
                                     "Error: The symbol's location is not a simple register indirect."};

// The kind is a template argument, so each instantiation is a handler that takes only the context
// and fits the code table. A reference argument must name an object with static storage duration,
// which is why the kinds stand at namespace scope.
template <const LocationKind& Kind>
void check_location_kind(CommandContext& context) {
  File* info = context.file_info();
  if (!info) return;
  Location* location = info->get_location(context.state.current_symbol, 0);
  // A symbol without a location 0 fails with the same message as one whose location is of another
  // kind.
  if (!location || !Kind.present(*location)) context.fail(Kind.failure);
}

// V 39, 71, 82 on location 0, and V 439, 471, 482 on the location whose
// index comes first: a register-indirect or CFA-based location, for V 71
// and V 82 with its offset and register.
struct IndirectCheck {
  bool indexed;         // the location index is the first operand
  bool compares;        // the offset and register operands follow
  bool needs_register;  // the location must be register indirect itself
};

const IndirectCheck kIndirect{false, false, false};
const IndirectCheck kIndirectAt{true, false, false};
const IndirectCheck kIndirectOffset{false, true, false};
// Parsed exactly like kIndirectOffset; the one difference is that a CFA-based location counts as a
// failure here.
const IndirectCheck kRegisterPlusOffset{false, true, true};

// Reads the index and offset operands first, then asks the reader for the location, checks its
// kind, and compares offset and register where the check wants them. For "V 71 -8 5" the operands
// start at column 5: the sign is there, the magnitude 8 at column 6, and the register 5 at column
// 8.
template <const IndirectCheck& Check>
void check_indirect_location(CommandContext& context) {
  const ScriptLine& line = context.line;
  std::size_t operands = line.operand_column();
  int index = 0;
  if (Check.indexed) {
    auto j = context.number(operands, "location index");
    if (!j) return;
    index = as_c_int(j->value);
    // Steps over the index to whatever follows it. A line that ends right after the index gives
    // npos, which matters only to a check that also compares; kIndirectAt does not, so such a line
    // is complete.
    const std::size_t blank = line.find(' ', skip_blanks(line, operands));
    operands = blank == ScriptLine::npos ? ScriptLine::npos : blank + 1;
  }
  // The offset operand begins with a sign character: a minus, or any other
  // character standing for a plus.  The register follows the first blank
  // after it.
  long long expected_offset = 0;
  std::size_t register_column = ScriptLine::npos;
  if (Check.compares) {
    if (operands >= line.size()) return context.missing("offset");
    // Starts one column after the sign. The sign column is never read as a digit, so "+16" gives
    // 16 while a bare "16" would give 6.
    auto magnitude = context.number(operands + 1, "offset");
    if (!magnitude) return;
    expected_offset = line.at(operands) == '-' ? -magnitude->value : magnitude->value;
    register_column = line.find(' ', operands + 1);
    // Tests for a register column only, since the operand may be "*" as well as a number. It is
    // parsed further down, once the kind of the location is known.
    if (register_column == ScriptLine::npos || register_column + 1 >= line.size()) return context.missing("register");
    ++register_column;
  }
  File* info = context.file_info();
  if (!info) return;

  Location* location = info->get_location(context.state.current_symbol, index);
  Location::CFA_based_inf* cfa = location ? location->get_CFA_based_inf() : nullptr;
  Location::offset_inf* indirect = location ? location->get_offset_inf() : nullptr;
  // A failed kind does not end the check by itself. A CFA-based location under V 82 still has its
  // offset and register operand compared, so one line can report several failures.
  if (Check.needs_register) {
    if (!indirect) context.fail("Error: The symbol's location is not register/plus/offset/indirect.");
  } else if (!indirect && !cfa) {
    context.fail("Error: The symbol's location is not a simple register indirect OR CFA based.");
  }
  if ((!indirect && !cfa) || !Check.compares) return;

  const long long actual_offset = indirect ? indirect->get_offset() : cfa->get_offset();
  if (actual_offset != expected_offset)
    context.failf("Error: The location's offset was expected to be %lld, but found to be %lld.\n", expected_offset,
                  actual_offset);
  // A CFA-based location has no register number to compare, so the script must write "*" in its
  // place, as in "V 71 +16 *".
  if (cfa) {
    if (line.at(register_column) != '*')
      context.fail("Error: The symbol's location is CFA based but register number is not *.");
    return;
  }
  auto expected_register = context.number(register_column, "register");
  if (!expected_register) return;
  const unsigned long long expected = static_cast<unsigned long long>(expected_register->value);
  const unsigned long long actual = indirect->get_register();
  if (actual != expected)
    context.failf("Error: The location's register # was expected to be %llu, but found to be %llu.\n", expected,
                  actual);
}

// Compares the lowest start and the highest end over all ranges of the current symbol with two
// hexadecimal operands. Ranges 0x100 to 0x120 and 0x140 to 0x180 give 0x100 and 0x180; the gap
// between them goes unnoticed. With no range at all the ends read as 0x7fffffff and 0.
void check_location_ranges(CommandContext& context) {
  const ScriptLine& line = context.line;
  auto low = line.hexadecimal(line.operand_column());
  if (!low) return context.missing("low address");
  auto high = line.hexadecimal(low->end);
  if (!high) return context.missing("high address");
  File* info = context.file_info();
  if (!info) return;
  const kvx_sym symbol = context.state.current_symbol;
  // Without any range the low end reads as the largest 32-bit signed value;
  // ranges from above that value still count.
  constexpr std::uint64_t kNoLow = 0x7fffffff;
  std::uint64_t lowest = UINT64_MAX;
  std::uint64_t highest = 0;
  const int count = info->get_num_locations(symbol);
  for (int j = 0; j < count; ++j) {
    kvx::address_type from = 0;
    kvx::address_type to = 0;
    // A location without a range must be skipped: its untouched zeros would otherwise pull the
    // lowest address down to 0.
    if (!info->get_location_range(symbol, j, from, to)) continue;
    if (from < lowest) lowest = from;
    if (to > highest) highest = to;
  }
  if (lowest == UINT64_MAX) lowest = kNoLow;
  if (lowest != low->value)
    context.failf("Error: expected low_pc of 0x%llx, actual is 0x%llx.\n", low->value,
                  static_cast<unsigned long long>(lowest));
  if (highest != high->value)
    context.failf("Error: expected high_pc of 0x%llx, actual is 0x%llx.\n", high->value,
                  static_cast<unsigned long long>(highest));
}

// Looks the quoted name up as a function, then as a non-void variable, then as a label, and
// compares the address of the first hit. A name shared by a function and a label therefore means
// the function. The symbol found stays current for later commands, even when its address is wrong.
void check_address_by_name(CommandContext& context) {
  const ScriptLine& line = context.line;
  // In "V 54" the opening quote stands at column 5. The closing quote is searched from column 6,
  // so an empty name is still a quoted text.
  auto name = context.quoted_at(5, 6);
  if (!name) return;
  // The first number after the closing quote; a decimal one keeps its sign.
  const std::size_t number = find_number(line, name->end);
  auto expected = number == ScriptLine::npos ? std::nullopt : address_number(line, number);
  if (!expected) return context.missing("address");
  File* info = context.file_info();
  if (!info) return;
  const std::string wanted(name->text);

  using Lookup = int (File::*)(const char*, kvx_sym&);
  static const Lookup kLookups[] = {&File::find_func_by_name, &File::find_nonvoid_var_by_name,
                                    &File::find_label_by_name};
  kvx_sym& symbol = context.state.current_symbol;
  // Cleared first because the loop takes any nonzero symbol as found; the previous selection would
  // otherwise pass for a hit. After a failed search the current symbol is therefore 0.
  symbol = 0;
  for (Lookup lookup : kLookups) {
    (info->*lookup)(wanted.c_str(), symbol);
    if (symbol) break;
  }
  if (!symbol) {
    context.failf("Error: could not find %s.\n", wanted.c_str());
    return;
  }
  // A symbol without an address is compared as if it were at 0.
  const unsigned long long actual = location_address(*info, symbol).value_or(0);
  if (actual == expected->value)
    std::printf("Match: symbol %s found at address %llx (0x%llx)\n", text_or_empty(info->get_sym_name(symbol)),
                actual, actual);
  else
    context.failf("Error: symbol %s should have been at address 0x%llx, but was found at 0x%llx.\n", wanted.c_str(),
                  expected->value, actual);
}

// Only moves the current symbol, in two steps: the address gives an index, and the index gives the
// symbol. Nothing is compared; later commands examine the result.
void select_by_address(CommandContext& context) {
  const std::size_t digit = find_digit(context.line, 6);
  auto address = digit == ScriptLine::npos ? std::nullopt : address_number(context.line, digit);
  if (!address) return context.missing("address");
  File* info = context.file_info();
  if (!info) return;
  context.state.current_symbol = info->get_symbol_by_address_index(info->find_address_index(address->value));
}

// V 112, 116, 117, 122 to 124 and 139: symbol i of a list becomes current;
// its name and the address of its location 0 are compared.
struct IndexedSelection {
  // Must give the size of the same list that `get` indexes, since it is the only bound applied to
  // the script's index.
  int (File::*count)();
  kvx_sym (File::*get)(int);
  bool second_name;  // the second name may match instead
  bool named;        // a quoted name follows
  bool addressed;    // a hexadecimal address comes before the name
};

// The second_name flag has no effect here, because it is consulted only when a quoted name was
// read.
const IndexedSelection kByNameIndex{&File::get_num_global_syms, &File::get_sym_by_name_index, true, false, false};
const IndexedSelection kGlobalNamed{&File::get_num_global_syms, &File::get_global_sym, true, true, false};
const IndexedSelection kByNameIndexNamed{&File::get_num_global_syms, &File::get_sym_by_name_index, true, true, false};
const IndexedSelection kFunctionAt{&File::get_num_funcs, &File::get_func, true, true, true};
const IndexedSelection kVariableAt{&File::get_num_nonvoid_vars, &File::get_nonvoid_var, false, true, true};
const IndexedSelection kLabelAt{&File::get_num_labels, &File::get_label, false, true, true};
const IndexedSelection kLoopFunctionAt{&File::get_num_funcs_with_loops, &File::get_func_with_loops, false, true, true};

// Parses every operand before it touches the state, so a malformed line leaves the current symbol
// as it was. Once the index is accepted the symbol becomes current, and a name or address that
// then differs does not undo the selection. An example with all operands is V 122 3 0x400 "main".
template <const IndexedSelection& Selection>
void select_by_index(CommandContext& context) {
  auto index = context.number(Selection.named ? 6 : 5, "index");
  if (!index) return;
  std::optional<Number<unsigned long long>> address;
  std::optional<QuotedText> name;
  if (Selection.addressed) {
    address = hex_after_x(context, 6);
    if (!address) return;
  }
  if (Selection.named) {
    name = context.quoted(address ? address->end : index->end);
    if (!name) return;
  }
  File* info = context.file_info();
  if (!info) return;
  // The range test works on the full-width value and comes before the cast to int, so a huge index
  // cannot wrap round to a valid one.
  if (!index_in_range(context, index->value, (info->*Selection.count)())) return;
  const kvx_sym symbol = context.state.current_symbol = (info->*Selection.get)(static_cast<int>(index->value));

  if (name) {
    const char* actual = info->get_sym_name(symbol);
    const bool matched =
        Selection.second_name ? has_name(*info, symbol, actual, name->text) : same_text(actual, name->text);
    if (!matched) report_name_mismatch(context, actual, name->text);
  }
  if (address) {
    auto actual = location_address(*info, symbol);
    if (!actual) context.fail("Error: The symbol does not have a simple address.");
    // A missing address counts as 0 here, so a symbol without one reports twice unless the script
    // expects address 0.
    if (actual.value_or(0) != address->value) report_address_mismatch(context, address->value, actual.value_or(0));
  }
}

// Looks for a global symbol with both the given name and address. V 118 * 0x400 "main" tries the
// whole list, while V 118 7 0x400 "main" tries index 7. The first full match returns at once and
// stays current; without one, the last symbol tried is current.
void search_by_address_order(CommandContext& context) {
  const ScriptLine& line = context.line;
  const bool everywhere = line.at(6) == '*';
  std::optional<Number<long long>> index;
  if (!everywhere) {
    index = context.number(6, "index");
    if (!index) return;
  }
  auto address = hex_after_x(context, 6);
  if (!address) return;
  auto name = context.quoted(address->end);
  if (!name) return;
  File* info = context.file_info();
  if (!info) return;

  const int count = info->get_num_global_syms();
  int first = 0;
  int last = count - 1;
  if (index) {
    if (index_in_range(context, index->value, count))
      first = last = static_cast<int>(index->value);
  }

  // Remembers why the latest candidate was turned down, so that the failure can be worded after
  // the loop.
  enum class Outcome { none, name, no_address, address };
  Outcome outcome = Outcome::none;
  unsigned long long last_address = 0;
  kvx_sym& symbol = context.state.current_symbol;
  for (int i = first; i <= last; ++i) {
    symbol = info->get_symbol_by_address_index(i);
    if (!has_name(*info, symbol, name->text)) {
      outcome = Outcome::name;
      // The search goes on after each mismatch, since several symbols may share a name and only
      // one of them have the address.
      continue;
    }
    auto actual = location_address(*info, symbol);
    if (!actual) {
      outcome = Outcome::no_address;
      continue;
    }
    if (*actual == address->value) return;
    outcome = Outcome::address;
    last_address = *actual;
  }
  if (outcome == Outcome::none) return;
  // After a search of the whole list the stored reason describes just the last candidate, so a
  // general message is given instead.
  if (everywhere) {
    context.failf("Error:  symbol name \"%s\" is not found.\n", std::string(name->text).c_str());
    return;
  }
  switch (outcome) {
    case Outcome::name:
      report_name_mismatch(context, info->get_sym_name(symbol), name->text);
      break;
    case Outcome::no_address:
      context.fail("Error: The symbol does not have a simple address.");
      break;
    // Only Outcome::address gets here, as none has returned above; last_address was set together
    // with it.
    default:
      report_address_mismatch(context, address->value, last_address);
      break;
  }
}

// V 439, 471 and 482 share one handler, which tests the kind of the indexed location and reads no
// offset or register.
const CodedCommand kCodes[] = {
    {37, check_location_kind<kSimpleAddress>},
    {38, check_location_kind<kSimpleRegister>},
    {39, check_indirect_location<kIndirect>},
    {41, check_location_kind<kRegisterIndirect>},
    {54, check_address_by_name},
    {57, check_location_ranges},
    {71, check_indirect_location<kIndirectOffset>},
    {82, check_indirect_location<kRegisterPlusOffset>},
    {112, select_by_index<kByNameIndex>},
    {116, select_by_index<kGlobalNamed>},
    {117, select_by_index<kByNameIndexNamed>},
    {118, search_by_address_order},
    {122, select_by_index<kFunctionAt>},
    {123, select_by_index<kVariableAt>},
    {124, select_by_index<kLabelAt>},
    {139, select_by_index<kLoopFunctionAt>},
    {169, select_by_address},
    {439, check_indirect_location<kIndirectAt>},
    {471, check_indirect_location<kIndirectAt>},
    {482, check_indirect_location<kIndirectAt>},
};

}  // namespace

const CommandTable kLocationChecks = make_table('V', kCodes);

}  // namespace readerprobe
