/*
 * Writes the details of one function, from its parameters and locals through the stack frame,
 * flags and control flow to the line table. The locals step makes the function the current scope
 * and calls the symbol printer; a function found among those locals comes back here, so open
 * listings are counted and the outer scope is restored afterwards. Loops recurse within this class
 * under a depth limit of their own. Loop text and the limit errors are written even when quiet is
 * set, while the other text is gated.
 */
#include "FunctionPrinter.h"

#include <string>

#include "SymbolPrinter.h"
#include "TypePrinter.h"

namespace objlister {

namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t(0);

// Listings of locals nest once per nested function, and loops once per sub
// loop; beyond these depths a file would run the dump out of stack.
constexpr int kMaxFunctionNesting = 256;
// Top-level loops have depth 0 and the test is made on the depth of the sub loops, so a loop at
// depth 256 is still written and only its sub loops are refused.
constexpr int kMaxLoopDepth = 256;

// A scope guard that makes a function the current scope and puts the
// previous one back, so that a listing nested in another leaves it intact.
class ScopeSwitch {
 public:
  // The old value is saved in the initialiser list, before the body overwrites the scope through
  // the reference.
  ScopeSwitch(kvx_sym& scope, kvx_sym function) : m_scope(scope), m_saved(scope) { m_scope = function; }
  ~ScopeSwitch() { m_scope = m_saved; }
  // A copy would restore the scope a second time, possibly after another function had become
  // current.
  ScopeSwitch(const ScopeSwitch&) = delete;
  ScopeSwitch& operator=(const ScopeSwitch&) = delete;

 private:
  kvx_sym& m_scope;
  kvx_sym m_saved;
};

}  // namespace

// The order of the calls is the order of the output. File information must be present, as it is
// dereferenced without a test here and in the steps below.
void FunctionPrinter::dump_function_details(kvx_sym function, kvx_type type, std::uint64_t low,
                                            std::uint64_t high) {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  m_types.print_parameters(type, "");
  if (m_context.types.has_varargs(type))
    m_context.dump_printf("    Function has unspecified parameters (i.e. varargs).\n");
  dump_locals(function);
  if (m_context.options.details) m_context.dump_printf("    Frame pointer reg number: %d\n", file.get_frame_ptr_reg(function));
  dump_frame_ranges(function);
  if (low != 0 || high != kAllOnes) {
    m_context.dump_printf("    low pc: 0x%x\n", low32(low));
    m_context.dump_printf("    high pc: 0x%x\n", low32(high));
  }
  m_context.dump_printf("    frame size: 0x%x\n", file.get_frame_size(function));
  m_context.dump_printf("    register mask: 0x%x\n", file.get_register_mask(function));
  dump_flags_and_categories(function);
  dump_register_save_info(function);
  // Loops, branches and returns are left out under testing, including the loop text that quiet
  // would not silence.
  if (!m_context.options.testing) dump_control_flow(function);
  dump_line_table(function);
}

void FunctionPrinter::dump_locals(kvx_sym function) {
  m_context.dump_printf("    Local symbols:\n");
  // Tested before the count goes up, so 256 listings can be open at once and the next one gets the
  // error. That message is direct, so a cut listing shows even in a quiet run.
  if (m_nesting >= kMaxFunctionNesting) {
    m_context.direct_printf("    Error: functions nested more than %d deep; these locals are not listed.\n",
                               kMaxFunctionNesting);
    return;
  }
  ++m_nesting;
  // The symbol printer lists what belongs to the current scope, so the switch has to come before
  // the call. The destructor puts the enclosing function back on return, and the outer listing can
  // go on with its own locals.
  ScopeSwitch scope(m_context.current_scope, function);
  m_symbols.dump_symbols("  ");
  --m_nesting;
}

void FunctionPrinter::dump_frame_ranges(kvx_sym function) {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  int count = file.get_num_frame_ranges(function);
  if (count <= 0) return;
  m_context.dump_printf("    Stack pointer offset info:\n");
  for (int i = 0; i < count; ++i) {
    kvx::Ckvx_frame_range* range = file.get_frame_range(function, i);
    // A missing range keeps its number in the list: its bounds are written as 0 and null is passed
    // on for both locations.
    const kvx::address_type* bounds = range ? range->get_range() : nullptr;
    m_context.dump_printf("      Range %d:  starting: 0x%x, ending: 0x%x,\n        ret addr loc: ", i,
                          bounds ? low32(bounds[0]) : 0u, bounds ? low32(bounds[1]) : 0u);
    m_symbols.print_location(range ? range->get_return_address_location() : nullptr);
    m_context.dump_printf("        prev frame ptr loc: ");
    m_symbols.print_location(range ? range->get_prev_frame_ptr_location() : nullptr);
  }
}

void FunctionPrinter::dump_flags_and_categories(kvx_sym function) {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  struct Flag {
    bool (kvx::Ckvx_file_info::*test)(kvx_sym);
    const char* line;
  };
  // Pairs each test with the line for a true answer; the lines come out in table order. A new flag
  // needs only a row here, provided its test has the same signature.
  static const Flag kFlags[] = {
      {&kvx::Ckvx_file_info::is_veneer, "    is_veneer is true\n"},
      {&kvx::Ckvx_file_info::is_thumb, "    is_thumb is true\n"},
      {&kvx::Ckvx_file_info::is_skeletal, "    is_skeletal is true\n"},
      {&kvx::Ckvx_file_info::is_trampoline, "    is_trampoline is true\n"},
      {&kvx::Ckvx_file_info::is_isr, "    is_isr is true\n"},
  };
  for (const Flag& flag : kFlags)
    if ((file.*flag.test)(function)) m_context.dump_printf("%s", flag.line);
  int categories = file.get_num_categories(function);
  for (int i = 0; i < categories; ++i)
    m_context.dump_printf("    Category #%d: \"%s\"\n", i, text_or_empty(file.get_category(function, i)));
}

void FunctionPrinter::dump_control_flow(kvx_sym function) {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  int loops = file.func_get_num_toplevel_loops(function);
  // Top-level loops start at depth 0 with an indent of 4, in line with the other function details.
  for (int i = 0; i < loops; ++i) dump_loop(file.func_get_toplevel_loop(function, i), 4, i, 0);
  int branches = file.get_num_branches(function);
  for (int i = 0; i < branches; ++i) {
    kvx::address_type address = 0;
    const char* target = nullptr;
    // An entry that cannot be read is skipped without renumbering, so the printed branch numbers
    // may have gaps.
    if (!file.get_branch(function, i, address, target)) continue;
    if (target)
      m_context.dump_printf("    Branch #%d: 0x%08x to \"%s\"\n", i, low32(address), target);
    else
      m_context.dump_printf("    Branch #%d: 0x%08x\n", i, low32(address));
  }
  int returns = file.get_num_returns(function);
  for (int i = 0; i < returns; ++i) {
    kvx::address_type address = 0;
    if (file.get_return(function, i, address)) m_context.dump_printf("    Return #%d: 0x%08x\n", i, low32(address));
  }
}

// Writes one loop, then its sub loops by recursion. Each level adds 2 to the indent: a top-level
// loop has its heading at 4 and its fields at 6, its sub loops at 6 and 8. Addresses are shown
// here in full 64 bits, unlike the 32-bit values in the rest of the details.
void FunctionPrinter::dump_loop(kvx_loop loop, int indent, int number, int depth) {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  kvx::loop_info info = {};
  // Without its information a loop is dropped silently, and its sub loops with it, since their
  // count is part of that information.
  if (!file.get_loop_info(loop, info)) return;
  std::string pad(indent, ' ');
  const char* in = pad.c_str();
  m_context.direct_printf("%sLoop #%d (kvx_loop == 0x%llx, depth: %d):\n", in, number,
                             static_cast<unsigned long long>(loop), depth);
  std::string inner_pad(indent + 2, ' ');
  const char* lp = inner_pad.c_str();
  m_context.direct_printf("%sloop name: %s\n", lp, text_or_empty(info.name));
  m_context.direct_printf("%sbeginning file name: %s\n", lp, info.begin_file_name ? info.begin_file_name : "<null>");
  m_context.direct_printf("%sbeginning line: %d\n", lp, info.begin_line);
  m_context.direct_printf("%sbeginning column: %d\n", lp, info.begin_column);
  m_context.direct_printf("%sending file name: %s\n", lp, info.end_file_name ? info.end_file_name : "<null>");
  m_context.direct_printf("%sending line: %d\n", lp, info.end_line);
  m_context.direct_printf("%sending column: %d\n", lp, info.end_column);
  m_context.direct_printf("%snumber of loop ranges: %d\n", lp, static_cast<int>(info.num_ranges));
  m_context.direct_printf("%snumber of sub loops: %d\n", lp, static_cast<int>(info.num_sub_loops));
  for (std::uint32_t i = 0; i < info.num_ranges; ++i) {
    // Set to 0 afresh for each range, so nothing is carried over from the range before.
    kvx::address_type low = 0;
    kvx::address_type high = 0;
    file.get_loop_range(loop, static_cast<int>(i), low, high);
    m_context.direct_printf("%sRange %d:  low pc: 0x%llx, high pc: 0x%llx\n", lp, static_cast<int>(i),
                               static_cast<unsigned long long>(low), static_cast<unsigned long long>(high));
  }
  // The error is written only if there are sub loops to leave out; a loop at the limit without any
  // ends normally.
  if (info.num_sub_loops > 0 && depth + 1 > kMaxLoopDepth) {
    m_context.direct_printf("%sError: loops nested more than %d deep; these sub loops are not listed.\n", lp,
                               kMaxLoopDepth);
    return;
  }
  for (std::uint32_t i = 0; i < info.num_sub_loops; ++i)
    dump_loop(file.get_sub_loop(loop, static_cast<int>(i)), indent + 2, static_cast<int>(i), depth + 1);
}

void FunctionPrinter::dump_line_table(kvx_sym function) {
  if (!m_context.options.print_lnno) return;
  kvx::Ckvx_file_info& file = *m_context.file_info;
  m_context.dump_printf("    Function Line Number Table:\n");
  int count = file.get_num_lnnos(function);
  // Under testing the two summary lines are kept for compiler 1 only; the table below is written
  // in either case.
  if (count > 0 && (!m_context.options.testing || file.get_compiler_id() == 1)) {
    int first = -1;
    int last = -1;
    file.get_func_line_range(function, first, last);
    // Both bounds start at -1, which stands for unknown. If either is still -1 neither line is
    // written.
    if (first != -1 && last != -1) {
      m_context.dump_printf("      Starting line number: %d\n", first);
      m_context.dump_printf("      Ending line number: %d\n", last);
    }
  }
  // Holds a copy of the last file name, compared by text. A heading appears at each change, so
  // entries from a.c, b.h and a.c again give three headings. It starts empty, so leading entries
  // without a file name get none.
  std::string current_file;
  for (int i = 0; i < count; ++i) {
    int line = 0;
    int column = 0;
    int further = 0;
    kvx::address_type address = 0;
    const char* file_name = nullptr;
    file.get_lnno(function, i, line, address, column, file_name, further);
    const char* name = text_or_empty(file_name);
    if (current_file != name) {
      current_file = name;
      m_context.dump_printf("      File: %s\n", name);
    }
    // Columns 0 and 1 are not shown, so a column appears only from 2 upwards.
    if (column > 1)
      m_context.dump_printf("        Line: %d Col: %d: 0x%x\n", line, column, low32(address));
    else
      m_context.dump_printf("        Line: %d: 0x%x\n", line, low32(address));
  }
}

void FunctionPrinter::dump_register_save_info(kvx_sym function) {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  int count = file.get_num_reg_saves(function);
  if (count == 0) return;
  m_context.dump_printf("    Register save info:\n");
  kvx::address_type start = 0;
  kvx::address_type end = 0;
  int reg = 0;
  kvx::Ckvx_location* location = nullptr;
  for (int i = 0; i < count; ++i) {
    file.get_reg_save(function, i, start, end, reg, location);
    m_context.dump_printf("      %d: Reg #%d, start: 0x%x, end: 0x%x, location: ", i, reg, low32(start), low32(end));
    m_symbols.print_location(location);
  }
}

}  // namespace objlister
