// V codes on the current symbol as a function: its frame ranges with the
// locations of the return address and the previous frame pointer, its
// branches and returns, and its loops with their sub loops, source
// positions and address ranges.
#include <cstdint>
#include <cstdio>
#include <string>

#include "VerificationSupport.h"
#include "VerificationTables.h"

namespace readerprobe {

namespace {

using File = kvx::Ckvx_file_info;
using Location = kvx::Ckvx_location;

void check_num_frame_ranges(CommandContext& context) {
  auto expected = context.int_operand(6, "count");
  if (!expected) return;
  File* info = context.file_info();
  if (!info) return;
  const kvx_sym symbol = context.state.current_symbol;
  // A symbol that is not a function is reported, but the command goes on and still compares the
  // count, so one line can produce two failures.
  if (info->get_symbol_type(symbol) != kvx_function)
    context.failf("Error: symbol \"%s\" is not a function\n", text_or_empty(info->get_sym_name(symbol)));
  const int actual = info->get_num_frame_ranges(symbol);
  if (actual != *expected) context.failf("Error: found %d ranges, but was expecting %d\n", actual, *expected);
}

// Frame range r (column 6) of the current symbol; none, reported, when it
// is absent.
kvx::Ckvx_frame_range* frame_range(CommandContext& context, File& info, int r) {
  // The range belongs to the reader's data and is only borrowed here. Callers stop quietly on
  // null, since the failure has already been reported.
  kvx::Ckvx_frame_range* range = info.get_frame_range(context.state.current_symbol, r);
  if (!range) context.failf("Error: illegal range index of %d\n", r);
  return range;
}

// The operands are range index, start and end, the last two hexadecimal. Start and end are
// compared separately, so both can be reported for one range.
void check_frame_bounds(CommandContext& context) {
  auto r = context.number(6, "range index");
  if (!r) return;
  auto start = context.line.hexadecimal(r->end);
  if (!start) return context.missing("start address");
  auto end = context.line.hexadecimal(start->end);
  if (!end) return context.missing("end address");
  File* info = context.file_info();
  if (!info) return;
  kvx::Ckvx_frame_range* range = frame_range(context, *info, as_c_int(r->value));
  if (!range) return;
  const kvx::address_type* bounds = range->get_range();
  // A range without bounds is treated as 0 to 0, so it matches a command that expects two zeros
  // and fails any other.
  const unsigned long long actual_start = bounds ? bounds[0] : 0;
  const unsigned long long actual_end = bounds ? bounds[1] : 0;
  if (actual_start != start->value)
    context.failf("Error: expected a start of 0x%llx, but found a start of 0x%llx\n", start->value, actual_start);
  if (actual_end != end->value)
    context.failf("Error: expected an end of 0x%llx, but found an end of 0x%llx\n", end->value, actual_end);
}

// V 132 to V 136: a frame location, by the part it must have.
struct FrameLocationCheck {
  // A pointer to member function, so that one template can examine either the return address or
  // the previous frame pointer.
  Location* (kvx::Ckvx_frame_range::*location)();
  bool indirect;            // register indirect, with an offset operand before the register
  const char* wrong_kind;   // ends the command
  // Used only when `indirect` is true, which is why the simple register descriptors can leave it
  // null.
  const char* offset_text;  // (expected, actual)
};

const FrameLocationCheck kReturnRegister{&kvx::Ckvx_frame_range::get_return_address_location, false,
                                         "Error: expected a simple register as the return address location",
                                         nullptr};
const FrameLocationCheck kReturnIndirect{&kvx::Ckvx_frame_range::get_return_address_location, true,
                                         "Error: expected a register indirect as the return address location",
                                         "Error: expected offset %lld, but found offset %lld\n"};
// The offset is printed in hexadecimal here but in decimal for the return address. An offset of -8
// thus shows as fffffffffffffff8 in this text and as -8 in the other.
const FrameLocationCheck kPreviousIndirect{
    &kvx::Ckvx_frame_range::get_prev_frame_ptr_location, true,
    "Error: expected a register indirect as the previous frame pointer location",
    "Error: expected offset %llx, but found offset %llx\n"};
// Asks for the same location and parts as kPreviousIndirect; only the text for a wrong kind
// differs.
const FrameLocationCheck kPreviousExtraIndirect{&kvx::Ckvx_frame_range::get_prev_frame_ptr_location, true,
                                                "Error: expected a Register Indirect + an extra indirect",
                                                "Error: expected offset %llx, but found offset %llx\n"};
const FrameLocationCheck kPreviousRegister{&kvx::Ckvx_frame_range::get_prev_frame_ptr_location, false,
                                           "Error: expected a simple register as the previous frame pointer location",
                                           nullptr};

template <const FrameLocationCheck& Check>
void check_frame_location(CommandContext& context) {
  auto r = context.number(6, "range index");
  if (!r) return;
  // The operands are range index, offset (indirect kinds only) and register. For example, "V 133 0
  // 16 30" expects range 0 to use register 30 with offset 16, while "V 132 0 30" expects register
  // 30 alone.
  std::size_t next = r->end;
  long long expected_offset = 0;
  if (Check.indirect) {
    auto offset = context.number(next, "offset");
    if (!offset) return;
    expected_offset = offset->value;
    next = offset->end;
  }
  auto reg = context.number(next, "register");
  if (!reg) return;
  File* info = context.file_info();
  if (!info) return;
  kvx::Ckvx_frame_range* range = frame_range(context, *info, as_c_int(r->value));
  if (!range) return;
  // May be null; both lines that follow test it before asking for a part.
  Location* location = (range->*Check.location)();
  // A register indirect is asked for its offset part, a simple register
  // for its register part only.
  Location::offset_inf* indirect = Check.indirect && location ? location->get_offset_inf() : nullptr;
  // An offset_inf pointer converts to a register_inf pointer, so the register comparison below
  // serves both kinds. A null location or a missing part leaves this null, which is reported as
  // the wrong kind.
  Location::register_inf* simple = Check.indirect ? indirect : location ? location->get_register_inf() : nullptr;
  if (!simple) {
    context.fail(Check.wrong_kind);
    return;
  }
  const unsigned long long expected_register = static_cast<unsigned long long>(reg->value);
  const unsigned long long actual_register = simple->get_register();
  if (actual_register != expected_register)
    context.failf("Error: expected register #%llu, but found register #%llu\n", expected_register, actual_register);
  // `indirect` cannot be null here: for an indirect check `simple` was derived from it, and a null
  // `simple` has already ended the command.
  if (Check.indirect && indirect->get_offset() != expected_offset)
    context.failf(Check.offset_text, expected_offset, indirect->get_offset());
}

// V 140 and V 142: the number of branches or returns.
struct ExitCount {
  // Branch and return counts have the same signature in the reader, so a member pointer is enough
  // to tell V 140 from V 142. `failure` takes the expected count first, then the actual one.
  int (File::*count)(kvx_sym);
  const char* failure;
};

const ExitCount kBranches{&File::get_num_branches, "Error: expected %d branches, but found %d.\n"};
const ExitCount kReturns{&File::get_num_returns, "Error: expected %d returns, but found %d.\n"};

template <const ExitCount& Check>
void check_exit_count(CommandContext& context) {
  auto expected = context.int_operand(6, "count");
  if (!expected) return;
  File* info = context.file_info();
  if (!info) return;
  const int actual = (info->*Check.count)(context.state.current_symbol);
  if (actual != *expected) context.failf(Check.failure, *expected, actual);
}

// V 141 and V 143: branch or return i, its address and (branches) the
// name of its target.
template <bool Branch>
void check_exit(CommandContext& context) {
  // The operands are index, address and quoted name. V 143 also needs the quoted name to be
  // present, although only branches have a target to compare it with.
  auto index = context.number(6, "index");
  if (!index) return;
  auto address = hex_after_x(context, 6);
  if (!address) return;
  auto name = context.quoted(address->end);
  if (!name) return;
  File* info = context.file_info();
  if (!info) return;
  const kvx_sym symbol = context.state.current_symbol;
  const int count = Branch ? info->get_num_branches(symbol) : info->get_num_returns(symbol);
  // The wide value is tested before it is narrowed. With a 32-bit int, an index such as 4294967296
  // would otherwise turn into 0 and pass as the first entry.
  if (!index_in_range(context, index->value, count)) return;
  const int i = static_cast<int>(index->value);
  kvx::address_type actual = 0;
  if (Branch) {
    const char* target = nullptr;
    info->get_branch(symbol, i, actual, target);
    // A null target counts as an empty name, so a quoted "" expects a branch without a named
    // target. If just one side is empty, the presence mismatch is reported and the names are not
    // compared.
    const std::string_view found = text_or_empty(target);
    if (found.empty() != name->text.empty())
      context.fail("Error: mismatch in whether proc names exist");
    else if (!found.empty() && found != name->text)
      report_name_mismatch(context, target, name->text);
  } else {
    info->get_return(symbol, i, actual);
  }
  // Reached after a name mismatch too, so a branch can be reported for both its name and its
  // address.
  if (actual != address->value) report_address_mismatch(context, address->value, actual);
}

// Counts over the whole file, so unlike most checks here it does not depend on the current symbol.
void check_num_loop_functions(CommandContext& context) {
  auto expected = context.int_operand(6, "count");
  if (!expected) return;
  File* info = context.file_info();
  if (!info) return;
  const int actual = info->get_num_funcs_with_loops();
  if (actual != *expected) context.failf("Error: expected %d funcs with dwarf loops, but found %d.\n", *expected, actual);
}

// The failed checks of a loop's begin or end file name.
struct FileTexts {
  // Used as a format with one %s, while expected_other takes two. expected_some is passed without
  // arguments and has to stay free of conversions.
  const char* expected_none;   // (actual)
  const char* expected_some;
  const char* expected_other;  // (expected, actual)
};

const FileTexts kBeginFile{"Error: expected a NULL begin file name, but found \"%s\"\n",
                           "Error: expected a non-NULL begin file name, but found NULL",
                           "Error: expected a begin file name of \"%s\", but found \"%s\"\n"};
const FileTexts kEndFile{"Error: expected a NULL end file name, but found \"%s\"\n",
                         "Error: expected a non-NULL end file name, but found NULL",
                         "Error: expected a end file name of \"%s\", but found \"%s\"\n"};

// The loop check: follows the path to a loop, then compares what
// get_loop_info and get_loop_range report with the operands.
class LoopCheck {
 public:
  // Keeps references only, so the context and the file information must outlive the object.
  // check_loop uses it as a temporary within one statement.
  LoopCheck(CommandContext& context, File& info) : context_(context), line_(context.line), info_(info) {}

  // Operands are consumed strictly in the order of the calls: path, begin file, line and column,
  // end file, line and column, range count, sub loop count, then address pairs. For example, 0,1
  // "a.c" 10 3 "a.c" 14 5 1 0 is followed by one pair. A helper returns false only when its
  // operand is missing; a mismatch is reported and the next operand is still checked.
  void run() {
    if (!find_loop()) return;
    // Needed even after a path with sub loops, because step_into fills record_ for the parent and
    // then moves loop_ on to the child.
    if (info_.get_loop_info(loop_, record_))
      std::printf("Info: called get_loop_info(0x%lx)\n", handle(loop_));
    else
      context_.failf("Error: Could not get info for loop 0x%lx\n", handle(loop_));
    if (!check_file(record_.begin_file_name, kBeginFile)) return;
    if (!check_number(record_.begin_line, "Error: expected a begin line number of %d, but found %d\n")) return;
    if (!check_number(record_.begin_column, "Error: expected a begin column number of %d, but found %d\n")) return;
    if (!check_file(record_.end_file_name, kEndFile)) return;
    if (!check_number(record_.end_line, "Error: expected a end line number of %d, but found %d\n")) return;
    if (!check_number(record_.end_column, "Error: expected a end column number of %d, but found %d\n")) return;
    if (!check_number(static_cast<int>(record_.num_ranges), "Error: expected %d loop ranges, but found %d\n")) return;
    if (!check_number(static_cast<int>(record_.num_sub_loops), "Error: expected %d sub loops, but found %d\n"))
      return;
    check_ranges();
  }

 private:
  // Gives the handle the type that %lx requires in the messages.
  static unsigned long handle(kvx_loop loop) { return static_cast<unsigned long>(loop); }

  // The path at column 6: a top-level loop index, then sub-loop indexes
  // each after a comma.
  bool find_loop() {
    // Indexes count from zero: "1,0,2" means the second top-level loop, its first sub loop, and
    // the third sub loop of that one.
    auto top = context_.number(6, "loop index");
    if (!top) return false;
    at_ = top->end;
    const kvx_sym function = context_.state.current_symbol;
    const int count = info_.func_get_num_toplevel_loops(function);
    const int t = as_c_int(top->value);
    // Tests the wide value, not the narrowed t. An index out of range is reported but still passed
    // to the reader, so index 3 of 2 loops also exercises the reader's own handling; only a null
    // loop ends the command.
    if (top->value < 0 || top->value >= count)
      context_.failf("Error: this function has only %d toplevel loops, cannot get to #%d (zero indexed)\n", count, t);
    loop_ = info_.func_get_toplevel_loop(function, t);
    if (!loop_) {
      context_.failf("Error: Could not get info for loop #%d\n", t);
      return false;
    }
    std::printf("Info: called func_get_toplevel_loop on 0x%llx\n", static_cast<unsigned long long>(loop_));
    // Cleared so that the first get_loop_info starts from an empty record.
    record_ = kvx::loop_info{};
    // The comma must directly follow the index. In "0 1" the path ends at loop 0, and the 1 is
    // left for the operands that follow.
    while (line_.at(at_) == ',') {
      auto sub = context_.number(at_ + 1, "sub loop index");
      if (!sub) return false;
      at_ = sub->end;
      if (!step_into(sub->value)) return false;
    }
    return true;
  }

  // Moves loop_ from a loop to its sub loop. It returns false only when the reader gives no sub
  // loop; the other differences are reported and the walk goes on.
  bool step_into(long long index) {
    const int s = as_c_int(index);
    if (info_.get_loop_info(loop_, record_))
      std::printf("Info: called get_loop_info for loop 0x%lx\n", handle(loop_));
    else
      context_.failf("Error: Could not get info for loop at offset 0x%lx\n", handle(loop_));
    const int recorded = static_cast<int>(record_.num_sub_loops);
    if (index < 0 || index >= recorded)
      context_.failf("Error: loop 0x%lx has only %d subloops, could not get to subloop %d\n", handle(loop_), recorded,
                     s);
    // The reader offers the sub loop count in two ways, in the record and by a separate call, and
    // this checks that they agree.
    const int counted = info_.get_num_sub_loops(loop_);
    if (counted != recorded)
      context_.failf("Error: does loop 0x%lx have %d or %d subloops?\n", handle(loop_), counted, recorded);
    const kvx_loop sub = info_.get_sub_loop(loop_, s);
    if (!sub) {
      context_.failf("Info: get_sub_loop(0x%lx,%d) returned NULL.\n", handle(loop_), s);
      return false;
    }
    std::printf("Info: successfully called get_sub_loop(0x%lx,%d), which returned 0x%lx\n", handle(loop_), s,
                handle(sub));
    // Changed last, so every message above names the parent loop. record_ still describes the
    // parent at this point.
    loop_ = sub;
    return true;
  }

  // The next quoted operand: "" expects no file name.
  bool check_file(const char* actual, const FileTexts& texts) {
    auto expected = context_.quoted(at_);
    if (!expected) return false;
    // Moved on before the comparison, so a mismatch does not disturb the position of the next
    // operand.
    at_ = expected->end;
    const std::string_view found = text_or_empty(actual);
    const std::string wanted(expected->text);
    if (wanted.empty()) {
      // `actual` cannot be null here or in the last branch, because null was turned into an empty
      // text above and these branches need a non-empty one.
      if (!found.empty()) context_.failf(texts.expected_none, actual);
    } else if (found.empty()) {
      context_.fail(texts.expected_some);
    } else if (found != wanted) {
      context_.failf(texts.expected_other, wanted.c_str(), actual);
    }
    return true;
  }

  // The counterpart of check_file for numbers: consumes one operand and returns false only if
  // there is none. `failure` must hold two %d, expected before actual.
  bool check_number(int actual, const char* failure) {
    auto expected = context_.number(at_, "number");
    if (!expected) return false;
    at_ = expected->end;
    const int wanted = as_c_int(expected->value);
    if (wanted != actual) context_.failf(failure, wanted, actual);
    return true;
  }

  // The rest of the line, up to a number sign: pairs of low and high.
  void check_ranges() {
    // Pair k on the line is compared with the loop's range k. The pairs need not be as many as the
    // ranges: the count has its own operand, and a line without pairs checks no addresses.
    for (int k = 0;; ++k) {
      const std::size_t next = skip_blanks(line_, at_);
      // The size test has to come first, so that no character is read past the end of the line. A
      // number sign lets the script put a remark after the pairs.
      if (next >= line_.size() || line_.at(next) == '#') return;
      auto low = line_.hexadecimal(next);
      if (!low) return context_.missing("low address");
      // A low address without its high one is reported as missing and ends the check, before the
      // reader is asked for that range.
      auto high = line_.hexadecimal(low->end);
      if (!high) return context_.missing("high address");
      at_ = high->end;
      kvx::address_type actual_low = 0;
      kvx::address_type actual_high = 0;
      // A failed call does not end the loop: the addresses, still 0 if the reader set nothing, are
      // compared, and the next pair is read.
      if (!info_.get_loop_range(loop_, k, actual_low, actual_high))
        context_.failf("Error: get_loop_range(0x%lx,%d) failed\n", handle(loop_), k);
      if (actual_low != low->value)
        context_.failf("Error: expected a low_pc of 0x%0llx but found 0x%0llx\n", low->value,
                       static_cast<unsigned long long>(actual_low));
      if (actual_high != high->value)
        context_.failf("Error: expected a high_pc of 0x%0llx but found 0x%0llx\n", high->value,
                       static_cast<unsigned long long>(actual_high));
      std::printf("Matched: loop range #%d's low/high pc's of 0x%0llx, 0x%0llx\n", k, low->value, high->value);
    }
  }

  CommandContext& context_;
  const ScriptLine& line_;
  File& info_;
  kvx_loop loop_ = 0;
  // Holds the result of the latest get_loop_info, which during the walk belongs to the parent of
  // the loop being looked for.
  kvx::loop_info record_{};
  std::size_t at_ = 0;  // where the next operand is searched
};

void check_loop(CommandContext& context) {
  if (File* info = context.file_info()) LoopCheck(context, *info).run();
}

// Codes 132 to 136 share one body, as do 140 with 142 and 141 with 143, so a change for one code
// has to suit the others.
const CodedCommand kCodes[] = {
    {130, check_num_frame_ranges},
    {131, check_frame_bounds},
    {132, check_frame_location<kReturnRegister>},
    {133, check_frame_location<kReturnIndirect>},
    {134, check_frame_location<kPreviousIndirect>},
    {135, check_frame_location<kPreviousRegister>},
    {136, check_frame_location<kPreviousExtraIndirect>},
    {137, check_loop},
    {138, check_num_loop_functions},
    {140, check_exit_count<kBranches>},
    {141, check_exit<true>},
    {142, check_exit_count<kReturns>},
    {143, check_exit<false>},
};

}  // namespace

const CommandTable kFrameLoopChecks = make_table('V', kCodes);

}  // namespace readerprobe
