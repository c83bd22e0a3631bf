// V codes on symbols: scope, kind and flags, values, counts, names, the
// uniqueness of global names, symbols of source files, and selection of a
// symbol by its name.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "VerificationSupport.h"
#include "VerificationTables.h"

namespace readerprobe {

namespace {

using File = kvx::Ckvx_file_info;

// The current symbol, with the file it belongs to; none (already reported)
// without an open file.
struct CurrentSymbol {
  File* info;
  kvx_sym symbol;
  // True means that a file is open; it says nothing about whether a symbol has been selected.
  explicit operator bool() const { return info != nullptr; }
};

CurrentSymbol current(CommandContext& context) {
  return CurrentSymbol{context.file_info(), context.state.current_symbol};
}

// V 34 to V 36: the scope of the current symbol.
template <int Scope>
void check_scope(CommandContext& context) {
  // Indexed by Scope itself, so the order of the texts has to follow the values of the kvx scope
  // constants. Slot 0 holds no text, and an instantiation for that value would have nothing to
  // report.
  static const char* const kFailures[] = {nullptr, "Error: The symbol is not global.",
                                          "Error: The symbol is not static.", "Error: The symbol is not local."};
  if (auto sym = current(context))
    if (sym.info->get_scope_type(sym.symbol) != Scope) context.fail(kFailures[Scope]);
}

// V 154, 155, 163 to 166: a flag of the current symbol.
using SymbolFlag = bool (File::*)(kvx_sym);

// Pairs a query with the answer wanted from it, so one query serves two opposite codes: V 154
// wants is_skeletal to be true and V 155 wants it to be false.
struct FlagCheck {
  SymbolFlag flag;
  bool expected;
  const char* failure;
};

const FlagCheck kSkeletal{&File::is_skeletal, true, "Error: kvx_sym should be is_skeletal."};
const FlagCheck kNotSkeletal{&File::is_skeletal, false, "Error: kvx_sym should NOT be is_skeletal."};
const FlagCheck kTrampoline{&File::is_trampoline, true, "Error: kvx_sym should be is_trampoline."};
const FlagCheck kNotTrampoline{&File::is_trampoline, false, "Error: kvx_sym should NOT be is_trampoline."};
const FlagCheck kIsr{&File::is_isr, true, "Error: kvx_sym should be is_isr."};
const FlagCheck kNotIsr{&File::is_isr, false, "Error: kvx_sym should NOT be is_isr."};

// Calls the query through its member pointer on the open file; a symbol with the expected answer
// passes without output.
template <const FlagCheck& Check>
void check_flag(CommandContext& context) {
  if (auto sym = current(context))
    if ((sym.info->*Check.flag)(sym.symbol) != Check.expected) context.fail(Check.failure);
}

void check_section_number(CommandContext& context) {
  // The section number is 16 bits wide, so -15 names section 65521.
  auto number = context.int_after_code("section number");
  if (!number) return;
  auto sym = current(context);
  if (!sym) return;
  // The cast keeps the low 16 bits, so an operand of 65537 is compared as section 1.
  const unsigned expected = static_cast<std::uint16_t>(*number);
  const unsigned actual = sym.info->get_sym_section(sym.symbol);
  if (actual != expected) context.failf("Error: symbol's expected section is %u, actual is %u.\n", expected, actual);
}

void check_value(CommandContext& context) {
  // When nothing follows the code, operand_column gives npos, hexadecimal finds no number there,
  // and the value is reported as missing. "V 107 1f" is read from column 6 and expects 31.
  auto expected = context.line.hexadecimal(context.line.operand_column());
  if (!expected) return context.missing("value");
  auto sym = current(context);
  if (!sym) return;
  const unsigned long long actual = sym.info->get_sym_value(sym.symbol);
  if (actual != expected->value)
    context.failf("Error: expected absolute value of 0x%0llx, but found 0x%0llx.\n", expected->value, actual);
}

void check_num_categories(CommandContext& context) {
  auto expected = context.int_operand(6, "category count");
  if (!expected) return;
  auto sym = current(context);
  if (!sym) return;
  const int actual = sym.info->get_num_categories(sym.symbol);
  if (actual != *expected)
    context.failf("Error: expected %d categories for the current symbol, but found %d\n", *expected, actual);
}

void check_category(CommandContext& context) {
  auto index = context.int_operand(6, "category index");
  if (!index) return;
  // The index is read from its fixed column, but the text is whatever stands between the first two
  // quotes of the line, so blanks inside a category name are kept.
  auto expected = context.quoted(0);
  if (!expected) return;
  auto sym = current(context);
  if (!sym) return;
  const char* actual = sym.info->get_category(sym.symbol, *index);
  if (!same_text(actual, expected->text))
    context.failf("Error: expected category \"%s\", but found category \"%s\"\n",
                  std::string(expected->text).c_str(), text_or_empty(actual));
}

// Takes a flag and then an address: "V 171 1 4096" expects address 4096 to be in the file, and "V
// 171 0 4096" expects it not to be. Since the address is read in base 10, "0x10" stops at the x
// and means address 0.
void check_address_in_file(CommandContext& context) {
  auto flag = context.number(context.line.operand_column(), "flag");
  if (!flag) return;
  // The address is a decimal number ("0x" is no address form here).
  auto address = context.line.unsigned_decimal(flag->end);
  if (!address) return context.missing("address");
  File* info = context.file_info();
  if (!info) return;
  const unsigned long long where = address->value;
  // Any nonzero flag, negative ones included, asks for the address to be present.
  const bool expected = flag->value != 0;
  if (info->is_address_in_file(where) != expected)
    context.failf("Error: expected address %llu %s in the object file\n", where, expected ? "" : "not");
}

// V 113, 119 to 121: the length of a symbol list.
template <int (File::*Count)()>
void check_count(CommandContext& context) {
  // This is the blank after a three-digit code such as 113; the number itself starts at column 6.
  auto expected = context.int_operand(5, "count");
  if (!expected) return;
  File* info = context.file_info();
  if (!info) return;
  const int actual = (info->*Count)();
  if (actual != *expected) context.failf("Error: expected %d symbols, but found %d.\n", *expected, actual);
}

void check_name(CommandContext& context) {
  // V 8 has a single digit, so column 3 is the blank after it; any further blanks before the name
  // are skipped as well.
  auto expected = context.word(skip_blanks(context.line, 3), "name");
  if (!expected) return;
  auto sym = current(context);
  if (!sym) return;
  const char* actual = sym.info->get_sym_name(sym.symbol);
  if (matches_underscore_tolerant(actual, *expected))
    std::printf("Matched the name %s.\n", text_or_empty(actual));
  else
    context.failf("Error: failed to match the name: %s vs %s\n", expected->c_str(), text_or_empty(actual));
}

struct SymbolTypeWord {
  const char* word;
  int code;
};

// An unlisted word is recognized by the code staying 0 in the check below, so no constant listed
// here may have the value 0.
const SymbolTypeWord kSymbolTypeWords[] = {
    {"kvx_variable", kvx_variable},     {"kvx_user_label", kvx_user_label}, {"kvx_func_param", kvx_func_param},
    {"kvx_function", kvx_function},     {"kvx_abs_symbol", kvx_abs_symbol},
};

void check_symbol_type(CommandContext& context) {
  auto word = context.word(skip_blanks(context.line, context.line.operand_column()), "symbol type");
  if (!word) return;
  auto sym = current(context);
  if (!sym) return;
  const int actual = sym.info->get_symbol_type(sym.symbol);
  // Relies on kvx_variable and kvx_abs_symbol being the lowest and highest legal values of the
  // enum.
  if (actual < kvx_variable || actual > kvx_abs_symbol)
    context.fail("Error: The symbol is does not have a legal kvx_symbol_type_enum.");
  int expected = 0;
  for (const SymbolTypeWord& entry : kSymbolTypeWords)
    if (*word == entry.word) expected = entry.code;
  // An unlisted word is reported here and still goes on to the comparison below, where its 0 is
  // compared with the actual type.
  if (expected == 0) context.failf("Error: \"%s\" is an illegal kvx_symbol_type_enum.\n", word->c_str());
  if (expected != actual) context.failf("Error: expected symbol type to be \"%s\", but found %d.\n", word->c_str(), actual);
}

// Makes every global symbol current in turn (the last one stays) and
// counts those of that name.
int count_globals_named(CommandContext& context, File& info, const std::string& name) {
  // There is no early exit at a match, because the callers need the full number of duplicates.
  // Without global symbols the loop does not run, and the current symbol stays as it was.
  const int count = info.get_num_global_syms();
  int found = 0;
  for (int i = 0; i < count; ++i) {
    context.state.current_symbol = info.get_global_sym(i);
    if (has_name(info, context.state.current_symbol, name)) ++found;
  }
  return found;
}

// A missing name and a duplicated one both fail, each with its own message. Counting moves the
// current symbol, so a script has to select its symbol again before checks that depend on it.
void check_one_global(CommandContext& context) {
  auto name = context.word(5, "name");
  if (!name) return;
  File* info = context.file_info();
  if (!info) return;
  const int found = count_globals_named(context, *info, *name);
  if (found == 0)
    context.failf("Error: expected one global variable \"%s\", but found zero.\n", name->c_str());
  else if (found > 1)
    context.failf("Error: expected one global variable \"%s\", but found %d.\n", name->c_str(), found);
  std::printf("Match: found only one global symbol named %s\n", name->c_str());
}

// Walks all the global symbols like its counterpart above, and so also leaves the last of them
// current.
void check_no_global(CommandContext& context) {
  auto name = context.word(5, "name");
  if (!name) return;
  File* info = context.file_info();
  if (!info) return;
  const int found = count_globals_named(context, *info, *name);
  if (found > 0) context.failf("Error: expected zero global variables \"%s\", but found %d.\n", name->c_str(), found);
  std::printf("Match: found zero one global symbol's named %s\n", name->c_str());
}

// Reports each global symbol that starts with the prefix, not just the first. Unlike the counting
// checks, it keeps the symbol in a temporary and does not disturb the current selection.
void check_no_prefix(CommandContext& context) {
  auto prefix = context.word(skip_blanks(context.line, context.line.operand_column()), "prefix");
  if (!prefix) return;
  File* info = context.file_info();
  if (!info) return;
  const int count = info->get_num_global_syms();
  for (int i = 0; i < count; ++i) {
    std::string_view name = text_or_empty(info->get_sym_name(info->get_global_sym(i)));
    // substr stops at the end of a short name, so "ab" is compared whole and does not match the
    // prefix "abc".
    if (name.substr(0, prefix->size()) == *prefix)
      context.failf("Error: found symbol \"%s\", which has the prefix of \"%s\".\n", std::string(name).c_str(),
                    prefix->c_str());
  }
}

// V 26 and V 87: a symbol of that name must be found in each listed file,
// once.
struct SourceFileCheck {
  const char* code;        // "V 26" or "V 87"
  const char* separators;  // characters that end the file list
  // In thumb mode, the name from the script goes through thumb_name before it is compared.
  bool thumb_rewrite;
  // The file the global symbol counts for, or null when it is not
  // considered; `name` is compared with it.
  const char* (*file_of)(File&, kvx::Ckvx_type_package&, kvx_sym);
  bool (*name_matches)(const char* actual, std::string_view expected);
};

// Considers only variables of static scope whose type is not a function. Null makes the caller
// pass over the symbol before its name is looked at.
const char* static_variable_file(File& info, kvx::Ckvx_type_package& types, kvx_sym symbol) {
  if (info.get_symbol_type(symbol) != kvx_variable || info.get_scope_type(symbol) != kvx_scope_static ||
      types.is_func(info.get_sym_type(symbol)))
    return nullptr;
  return info.get_static_file_name(symbol);
}

// Considers only functions that have line number entries, and takes the file from the first entry.
// The other values are fetched because get_lnno fills them all in one call; they are not used.
const char* function_file(File& info, kvx::Ckvx_type_package& types, kvx_sym symbol) {
  if (!types.is_func(info.get_sym_type(symbol)) || info.get_num_lnnos(symbol) <= 0) return nullptr;
  int line = 0;
  int column = 0;
  int further = 0;
  kvx::address_type address = 0;
  const char* file = nullptr;
  info.get_lnno(symbol, 0, line, address, column, file, further);
  // A null file becomes an empty string, which equals none of the listed files, since the list
  // never holds an empty name.
  return text_or_empty(file);
}

bool exact_name(const char* actual, std::string_view expected) {
  return same_text(actual, expected);
}

// The separators differ: here "/" may be part of a file name and only "#" ends the list, so
// "src/a.c" stays whole. For V 87 a "/" ends it too, so "V 87 main a.c // note" lists just a.c.
const SourceFileCheck kStaticVariableFiles{"V 26", "#", false, static_variable_file, matches_underscore_tolerant};
const SourceFileCheck kFunctionFiles{"V 87", "#/", true, function_file, exact_name};

// Works in three steps: split the file list, walk all the global symbols while ticking off files,
// then report the files left over. For the list "a.c b.c" with two matching symbols in a.c, the
// first ticks a.c, the second fails as a repeat, and b.c fails at the end.
template <const SourceFileCheck& Check>
void check_source_files(CommandContext& context) {
  const ScriptLine& line = context.line;
  auto word = context.word(5, "name");
  if (!word) return;
  // Without a blank after the name there is no file list at all; a blank
  // followed by nothing (or by a comment) gives an empty list.
  const std::size_t after_name = 5 + word->size();
  if (line.at(after_name) != ' ') {
    context.failf("Error: a \"%s\" needs to have file names.\n", Check.code);
    return;
  }
  std::vector<std::string> files;
  const std::string_view rest = line.rest(after_name);
  // Without a separator find_first_of gives npos, and the list runs to the end of the line.
  const std::string_view list = rest.substr(0, rest.find_first_of(Check.separators));
  // Splits at runs of blanks: " a.c  b.c " gives a.c and b.c. After b.c only a blank is left, so
  // the search for another start fails and ends the loop.
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t start = list.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    // The last name may run up to the end of the list, where find gives npos; min turns that into
    // the list's size.
    const std::size_t end = std::min(list.find(' ', start), list.size());
    files.emplace_back(list.substr(start, end - start));
    at = end;
  }
  File* info = context.file_info();
  if (!info) return;
  kvx::Ckvx_type_package* types = context.type_package();
  if (!types) return;
  const std::string name = Check.thumb_rewrite && context.state.thumb_mode ? thumb_name(*word) : *word;

  // Runs parallel to `files`: found[f] tells whether files[f] has had its match.
  std::vector<bool> found(files.size(), false);
  const int count = info->get_num_global_syms();
  for (int i = 0; i < count; ++i) {
    // Each global symbol becomes current before it is filtered, so the last one stays current
    // whether or not it matched.
    const kvx_sym symbol = context.state.current_symbol = info->get_global_sym(i);
    const char* file = Check.file_of(*info, *types, symbol);
    if (!file || !Check.name_matches(info->get_sym_name(symbol), name)) continue;
    for (std::size_t f = 0; f < files.size(); ++f) {
      // Compares the characters, since the left side is a std::string. The loop goes on after a
      // match, so a file listed twice has both entries ticked by one symbol.
      if (files[f] != file) continue;
      if (found[f]) {
        context.failf("Error: For this \"%s\", we already found a match for %s\n", Check.code, files[f].c_str());
      } else {
        found[f] = true;
        std::printf("Match: for \"%s\", found %s in file %s\n", Check.code, name.c_str(), files[f].c_str());
      }
    }
  }
  for (std::size_t f = 0; f < files.size(); ++f)
    if (!found[f]) context.failf("Error: did not find symbol %s in file %s\n", name.c_str(), files[f].c_str());
  std::printf("Match: \"%s\" passed for symbol %s\n", Check.code, name.c_str());
}

// V 40, 101, 150, 151: the n-th global symbol of a name becomes current.
struct NamedSelection {
  bool has_count;        // n follows the code (V 40 always takes the first)
  bool functions_only;   // skips symbols that are not functions, and veneers outside thumb mode
  bool thumb_rewrite;
  // Used only in the message for a failed search.
  const char* what;
};

const NamedSelection kFirstFunction{false, true, true, "function"};
const NamedSelection kNthFunction{true, true, true, "function"};
// V 150 and V 151 differ only in thumb mode, where the first searches for the rewritten name and
// the second for the quoted text as it stands.
const NamedSelection kNthSymbol{true, false, true, "symbol"};
const NamedSelection kNthSymbolAsNamed{true, false, false, "symbol"};

// Walks the global symbols in the reader's order and returns at the wanted match, which leaves
// that symbol current. With n = 2 and the symbols f, g, f, a search for f stops at the third one.
template <const NamedSelection& Selection>
void select_by_name(CommandContext& context) {
  long long wanted = 1;
  if (Selection.has_count) {
    auto n = context.number(context.line.operand_column(), "count");
    if (!n) return;
    // A count of 0 or less is never reached, because matches are compared only after being raised
    // to at least 1; the walk then ends in the failure below.
    wanted = n->value;
  }
  auto quoted = context.quoted(0);
  if (!quoted) return;
  File* info = context.file_info();
  if (!info) return;
  DriverState& state = context.state;
  const bool thumb = state.thumb_mode;
  const std::string name = Selection.thumb_rewrite && thumb ? thumb_name(quoted->text) : std::string(quoted->text);

  long long matches = 0;
  const int count = info->get_num_global_syms();
  for (int i = 0; i < count; ++i) {
    // Set before any test, so a failed search does not restore the earlier selection: the last
    // global symbol visited stays current.
    const kvx_sym symbol = state.current_symbol = info->get_global_sym(i);
    if (!symbol) continue;
    if (Selection.functions_only &&
        (info->get_symbol_type(symbol) != kvx_function || (!thumb && info->is_veneer(symbol))))
      continue;
    // The name test comes first, so only symbols of that name raise the count, and those skipped
    // above do not use up a position.
    if (has_name(*info, symbol, name) && ++matches == wanted) return;
  }
  context.failf("Error: Could not find a non-veneer %s of that name.\n", Selection.what);
}

// Handlers with a fixed column suit only codes of the matching width, while those using
// operand_column take any width. Codes 22, 23, 26, 40, 87, 101, 150 and 151 change the current
// symbol; the others here leave it alone, so the order of lines in a script matters.
const CodedCommand kCodes[] = {
    {8, check_name},
    {22, check_one_global},
    {23, check_no_global},
    {26, check_source_files<kStaticVariableFiles>},
    {34, check_scope<kvx_scope_global>},
    {35, check_scope<kvx_scope_static>},
    {36, check_scope<kvx_scope_local>},
    {40, select_by_name<kFirstFunction>},
    {47, check_section_number},
    {87, check_source_files<kFunctionFiles>},
    {89, check_symbol_type},
    {93, check_no_prefix},
    {101, select_by_name<kNthFunction>},
    {107, check_value},
    {113, check_count<&File::get_num_global_syms>},
    {119, check_count<&File::get_num_funcs>},
    {120, check_count<&File::get_num_nonvoid_vars>},
    {121, check_count<&File::get_num_labels>},
    {150, select_by_name<kNthSymbol>},
    {151, select_by_name<kNthSymbolAsNamed>},
    {154, check_flag<kSkeletal>},
    {155, check_flag<kNotSkeletal>},
    {160, check_num_categories},
    {161, check_category},
    {163, check_flag<kTrampoline>},
    {164, check_flag<kNotTrampoline>},
    {165, check_flag<kIsr>},
    {166, check_flag<kNotIsr>},
    {171, check_address_in_file},
};

}  // namespace

const CommandTable kSymbolChecks = make_table('V', kCodes);

}  // namespace readerprobe
