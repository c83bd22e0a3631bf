// V codes on the object file as a whole and its reader: target, endianness
// and class, reader options, source files and the functions in them, the
// line entries of the current function, and reads without a file or with a
// testing request.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Commands.h"
#include "VerificationSupport.h"
#include "VerificationTables.h"

namespace readerprobe {

namespace {

using File = kvx::Ckvx_file_info;

// Shows the order that the checks here follow: operands first, then the file information, then the
// comparison. A missing operand or absent file information ends the command before anything is
// compared. Unlike most of its neighbours, this check also prints a line on a match.
void check_target_type(CommandContext& context) {
  auto expected = context.int_after_code("target type");
  if (!expected) return;
  File* info = context.file_info();
  if (!info) return;
  const int actual = info->get_target_type();
  if (actual == *expected)
    std::printf("Matched the chip/target type of %d\n", actual);
  else
    context.failf("Error: expected a chip/target type of %d, but found %d.\n", *expected, actual);
}

// Operand 1 stands for big endian and every other number for little endian, so "V 159 0" fails on
// a big-endian file and "V 159 1" passes.
void check_endianness(CommandContext& context) {
  auto n = context.int_after_code();
  if (!n) return;
  File* info = context.file_info();
  if (!info) return;
  if (info->is_big_endian() != (*n == 1)) context.fail("Error: Endian-ness does not match.");
}

void check_object_file_class(CommandContext& context) {
  auto expected = context.int_after_code("object file class");
  if (!expected) return;
  File* info = context.file_info();
  if (!info) return;
  const unsigned actual = info->get_object_file_class();
  // The comparison is unsigned, so a negative operand wraps: with a 32-bit int, -1 is compared and
  // printed as 4294967295.
  if (actual != static_cast<unsigned>(*expected))
    context.failf("Error: expected object file class %u,  but found %u\n", static_cast<unsigned>(*expected), actual);
}

// Only stores the number in the shared state; the reader is not called here, so a file that is
// already open is not touched by this command.
void set_enhancements_version(CommandContext& context) {
  if (auto version = context.int_after_code("version")) context.state.enhancements_version = *version;
}

// One body serves both codes: V 114 passes true to the reader and V 115 passes false. The flag is
// read at zero-based column 6, the first one after "V 114 ".
template <bool On>
void apply_flag(CommandContext& context) {
  auto flag = context.int_operand(6, "flag");
  if (!flag) return;
  if (File* info = context.file_info()) info->apply_flag(On, *flag);
}

// Takes two operands: a number at column 6 and an address that hex_after_x looks for. Both must be
// present before the reader is called, and the reader receives the address first although the
// number is parsed first.
void apply_address(CommandContext& context) {
  auto n = context.int_operand(6);
  if (!n) return;
  auto address = hex_after_x(context, 0);
  if (!address) return;
  if (File* info = context.file_info()) info->apply_address(address->value, *n);
}

// V 108 and V 125: the number of source files.
template <std::size_t Column>
void check_num_files(CommandContext& context) {
  // Column 0 cannot be a real operand position, since the command letter stands there, so it
  // serves as the mark for "wherever the code ends".
  auto expected = context.int_operand(Column == 0 ? context.line.operand_column() : Column, "count");
  if (!expected) return;
  File* info = context.file_info();
  if (!info) return;
  const unsigned actual = static_cast<unsigned>(info->get_num_files());
  if (actual != static_cast<unsigned>(*expected))
    context.failf("Error: expected %u file names, but found %u.\n", static_cast<unsigned>(*expected), actual);
}

// V 109 and V 126: the name of source file i.
struct FileNameCheck {
  std::size_t column;   // of the file index; 0: after the code
  // Must agree with the order of the two %s in `failure`. Both arguments are strings, so a wrong
  // value would compile and print the two names swapped.
  bool actual_first;    // the failure text prints the reader's name first
  const char* failure;
};

// These descriptors are template arguments by reference, so they need static storage. Each one
// makes a separate plain function that fits in the code table without carrying data at run time.
const FileNameCheck kFileName{0, false, "Error: expected file \"%s\", but found \"%s\".\n"};
const FileNameCheck kFileNameAt{6, true, "Error: found file name of \"%s\", but was expecting \"%s\"\n"};

template <const FileNameCheck& Check>
void check_file_name(CommandContext& context) {
  auto index = context.number(Check.column ? Check.column : context.line.operand_column(), "file index");
  if (!index) return;
  // The search for the name starts where the index ended, so the operands must come in this order:
  // index, then quoted name.
  auto expected = context.quoted(index->end);
  if (!expected) return;
  File* info = context.file_info();
  if (!info) return;
  const char* actual = info->get_file_name(as_c_int(index->value));
  if (same_text(actual, expected->text)) return;
  // The copy provides a terminated string for %s; it is made only after the names are found to
  // differ.
  const std::string wanted(expected->text);
  if (Check.actual_first)
    context.failf(Check.failure, text_or_empty(actual), wanted.c_str());
  else
    context.failf(Check.failure, wanted.c_str(), text_or_empty(actual));
}

// V 110 and V 127: the number of functions of a source file.
struct FunctionCount {
  std::size_t column;  // of the file index; 0: after the code
  const char* failure;
};

const FunctionCount kFunctionCount{0, "Error: expected %u functions, but found %u.\n"};
const FunctionCount kFunctionCountAt{6, "Error: expected %u functions, but found %u\n"};

template <const FunctionCount& Check>
void check_num_funcs_in_file(CommandContext& context) {
  auto index = context.number(Check.column ? Check.column : context.line.operand_column(), "file index");
  if (!index) return;
  auto expected = context.number(index->end, "count");
  if (!expected) return;
  File* info = context.file_info();
  if (!info) return;
  // Both counts are brought to unsigned before they are compared. With a 32-bit int, an expected
  // -1 becomes 4294967295 and so matches a reader that answers -1.
  const unsigned wanted = static_cast<unsigned>(as_c_int(expected->value));
  const unsigned actual = static_cast<unsigned>(info->get_num_funcs_in_file(as_c_int(index->value)));
  if (actual != wanted) context.failf(Check.failure, wanted, actual);
}

// V 111 and V 128: function j of source file i, by name; the current
// symbol stays as it is.
struct FunctionInFile {
  std::size_t column;  // of the file index; 0: after the code
  // Selects how strictly the result is judged. With false, the result of the lookup is ignored and
  // has_name decides whether the symbol fits the expected name.
  bool exact;          // V 111: the name only, and a false result is reported
};

const FunctionInFile kFunctionInFile{0, true};
const FunctionInFile kFunctionInFileAt{6, false};

template <const FunctionInFile& Check>
void check_function_in_file(CommandContext& context) {
  auto file = context.number(Check.column ? Check.column : context.line.operand_column(), "file index");
  if (!file) return;
  auto index = context.number(file->end, "function index");
  if (!index) return;
  auto expected = context.quoted(index->end);
  if (!expected) return;
  File* info = context.file_info();
  if (!info) return;
  // Starts at 0, so if the lookup fails without setting it, the name is asked for symbol 0. The
  // name is compared even after a failed lookup.
  kvx_sym function = 0;
  const bool got = info->get_function_in_file(as_c_int(file->value), as_c_int(index->value), function);
  const char* actual = info->get_sym_name(function);
  const std::string wanted(expected->text);
  if (Check.exact) {
    // No return follows, so in the exact form one command can report both the false result and a
    // wrong name.
    if (!got) context.fail("Error: get_function_in_file returned false.");
    if (!same_text(actual, wanted))
      context.failf("Error: expected function \"%s\", but found \"%s\".\n", wanted.c_str(), text_or_empty(actual));
  } else if (!has_name(*info, function, actual, wanted)) {
    context.failf("Error: found file name of \"%s\", but was expecting \"%s\"\n", text_or_empty(actual),
                  wanted.c_str());
  }
}

// Depends on state.current_function, not on current_symbol, so the script must have selected the
// function by an earlier command. The same holds for the line range and line entry checks below.
void check_num_lnnos(CommandContext& context) {
  auto expected = context.int_after_code("count");
  if (!expected) return;
  File* info = context.file_info();
  if (!info) return;
  const int actual = info->get_num_lnnos(context.state.current_function);
  if (actual != *expected) context.failf("Error: expected number of lnnos is %d, actual is %d.\n", *expected, actual);
}

// V 32 and V 33: the first or last line of the current function.
template <bool First>
void check_line_range(CommandContext& context) {
  auto expected = context.int_after_code("line number");
  if (!expected) return;
  File* info = context.file_info();
  if (!info) return;
  // Preset to -1, so if the reader leaves them alone, the comparison sees -1 and not a leftover
  // value. Both ends are always fetched, and the template argument picks the one to compare.
  int first = -1;
  int last = -1;
  info->get_func_line_range(context.state.current_function, first, last);
  const int actual = First ? first : last;
  if (actual == *expected) return;
  if (First)
    context.failf("Error: expected a starting line number of %d, actual is %d.\n", *expected, actual);
  else
    context.failf("Error: expected an ending line number of %d, actual is %d.\n", *expected, actual);
}

// Looks only at the entry kept in the shared state and asks the reader nothing. V 77 and V 162
// store such an entry; until some command does so, the line is 0.
void check_entry_line(CommandContext& context) {
  auto expected = context.int_after_code("line number");
  if (!expected) return;
  const int actual = context.state.current_line_entry.line;
  if (actual != *expected) context.failf("Error: expected line number is %d, actual is %d.\n", *expected, actual);
}

void check_entry_address(CommandContext& context) {
  auto expected = context.line.hexadecimal(context.line.operand_column());
  // The hexadecimal operand is read from the line itself and not through the context, so its
  // absence has to be passed to context.missing here.
  if (!expected) return context.missing("address");
  const unsigned long long actual = context.state.current_line_entry.address;
  if (actual != expected->value)
    context.failf("Error: expected hex address is 0x%llx, actual is 0x%llx.\n", expected->value, actual);
}

// Compares with the stored file name, which is empty until a command sets it. The line entry check
// below stores line and address but leaves this name as it was.
void check_entry_file(CommandContext& context) {
  auto expected = context.quoted(0);
  if (!expected) return;
  const std::string& actual = context.state.current_line_entry.file_name;
  if (actual == expected->text)
    std::puts("Matched the lnno's file name.");
  else
    context.failf("Error: expected file name %s, but found %s\n", std::string(expected->text).c_str(), actual.c_str());
}

// V 77 and V 162: line entry i of the current function, whose line and
// address become the current line entry.
template <bool WithAddress>
void check_line_entry(CommandContext& context) {
  auto index = context.number(context.line.operand_column(), "line entry number");
  if (!index) return;
  auto line = context.number(index->end, "line number");
  if (!line) return;
  // Tracks the end of the last operand read, so the column number is found in the right place
  // whether or not an address came before it.
  std::size_t last = line->end;
  unsigned long long expected_address = 0;
  if (WithAddress) {
    auto address = context.line.hexadecimal(last);
    if (!address) return context.missing("address");
    expected_address = address->value;
    last = address->end;
  }
  auto column = context.number(last, "column number");
  if (!column) return;
  auto file = context.quoted(column->end);
  if (!file) return;
  File* info = context.file_info();
  if (!info) return;

  const int i = as_c_int(index->value);
  int actual_line = 0;
  kvx::address_type actual_address = 0;
  int actual_column = 0;
  const char* actual_file = nullptr;
  // Filled by get_lnno because its signature asks for it; no check uses the value.
  int further = 0;
  const bool read =
      info->get_lnno(context.state.current_function, i, actual_line, actual_address, actual_column, actual_file, further);
  // Stored before the result is examined, so a failed read also replaces the current entry, with
  // zeros if the reader set nothing. The comparisons below still run, and one command can report
  // several differences.
  LineEntry& entry = context.state.current_line_entry;
  entry.line = actual_line;
  entry.address = actual_address;
  if (!read) context.failf("Error: could not read line number #%d.\n", i);

  const int wanted_line = as_c_int(line->value);
  const int wanted_column = as_c_int(column->value);
  if (actual_line != wanted_line)
    context.failf("Error: expected line number %d, but found %d.\n", wanted_line, actual_line);
  if (WithAddress && actual_address != expected_address)
    context.failf("Error: expected hex address 0x%llx, but found 0x%llx.\n", expected_address,
                  static_cast<unsigned long long>(actual_address));
  if (actual_column != wanted_column)
    context.failf("Error: expected column number %d, but found %d.\n", wanted_column, actual_column);
  if (!same_text(actual_file, file->text))
    context.failf("Error: expected file name %s, but found %s.\n", std::string(file->text).c_str(),
                  text_or_empty(actual_file));
}

// V 100: readers asked to read no file must give no file information.  A
// reader that was current before stays alive (its objects may be in use).
void read_without_file(CommandContext& context) {
  DriverState& state = context.state;
  // The lambdas capture nothing and therefore convert to plain function pointers, which lets the
  // two ways of naming no file sit in one static table.
  struct EmptyRead {
    kvx::Ckvx_file_info* (*read)(kvx::Ckorvex&);
    const char* failure;
  };
  static const EmptyRead kReads[] = {
      {[](kvx::Ckorvex& reader) { return reader.read_object_file(static_cast<const char*>(nullptr)); },
       "Error: KVX info should not be returning from a null file!"},
      {[](kvx::Ckorvex& reader) {
         char empty[] = "";
         return reader.read_object_file(empty);
       },
       "Error: A pointer to a null file name should cause no KVX info."},
  };
  for (const EmptyRead& attempt : kReads) {
    // The first pass moves the reader that was current into replaced_servers. The second finds
    // none to move, because close_server has already cleared the first trial reader.
    kvx::Ckvx_file_info* info = attempt.read(state.new_server());
    // Linked while the reader still exists, then closed below. After the command there is no
    // current reader, and file_info reads as absent until another open.
    state.file_info = ReaderLink<kvx::Ckvx_file_info>(info, state.current_server);
    if (info) context.fail(attempt.failure);
    state.close_server();
  }
}

// V 149: opens a file as "O file" would, with a section length override
// passed to the reader first, then releases the reader.
void read_with_testing_request(CommandContext& context) {
  // The operands are section number, new length and quoted file name. All are parsed first, so an
  // incomplete command neither changes testing_request nor opens anything.
  auto section = context.number(6, "section number");
  if (!section) return;
  auto length = context.number(section->end, "length");
  if (!length) return;
  auto file = context.quoted(length->end);
  if (!file) return;
  DriverState& state = context.state;
  const int section_number = as_c_int(section->value);
  const int section_length = as_c_int(length->value);
  std::printf("Info: changing section %d's length %d bytes.\n", section_number, section_length);
  // Has to be set before the open command runs, because the open takes no such operand and the
  // shared state is the way to hand the override over.
  state.testing_request = TestingRequest{section_number, section_length, true};
  // "O 1.out" would read as an open that expects error code 1: a name
  // that begins with a digit is opened as "./1.out".
  const std::string path(file->text);
  // The cast to unsigned char is needed because isdigit is undefined for negative values other
  // than EOF, which a plain char can hold. The empty test keeps path[0] from being examined when
  // there is no name.
  const bool digit_first = !path.empty() && std::isdigit(static_cast<unsigned char>(path[0]));
  const ScriptLine open_line((digit_first ? "O ./" : "O ") + path);
  // The nested command runs with the same interpreter and script but with its own line, so the
  // open parses the built text and not the operands of V 149.
  CommandContext open(context.interpreter, context.script, open_line);
  open_object_file_command(open);
  // Switched off right after the open so that the override does not carry over to a later one. The
  // section number and length remain in the state but are inactive.
  state.testing_request.active = false;
  close_korvex(state);
}

// Several handlers appear twice with different template arguments, so a change to one body affects
// both codes, such as 77 and 162, or 109 and 126.
const CodedCommand kCodes[] = {
    {29, check_num_lnnos},
    {30, check_entry_line},
    {31, check_entry_address},
    {32, check_line_range<true>},
    {33, check_line_range<false>},
    {55, check_entry_file},
    {60, check_target_type},
    {77, check_line_entry<true>},
    {100, read_without_file},
    {108, check_num_files<0>},
    {109, check_file_name<kFileName>},
    {110, check_num_funcs_in_file<kFunctionCount>},
    {111, check_function_in_file<kFunctionInFile>},
    {114, apply_flag<true>},
    {115, apply_flag<false>},
    {125, check_num_files<5>},
    {126, check_file_name<kFileNameAt>},
    {127, check_num_funcs_in_file<kFunctionCountAt>},
    {128, check_function_in_file<kFunctionInFileAt>},
    {129, apply_address},
    {149, read_with_testing_request},
    {158, set_enhancements_version},
    {159, check_endianness},
    {162, check_line_entry<false>},
    {170, check_object_file_class},
};

}  // namespace

// Shares the letter V with the table of frame and loop checks. The two sets of codes do not
// overlap, and a new code should be looked up in both before it is added.
const CommandTable kFileFunctionChecks = make_table('V', kCodes);

}  // namespace readerprobe
