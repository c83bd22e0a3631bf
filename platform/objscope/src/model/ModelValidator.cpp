/*
 * Runs a finished model through a series of checks, throws LoadError at the first failure and
 * changes nothing in the model. Table sizes and runs come first, because later passes read locals,
 * loops and type lists through Span, which tests no bounds when it is made or walked. Single
 * references follow, so that the tree and cycle passes can use the indexes they meet as
 * subscripts. Objects are named in words only once an error is about to be thrown.
 */
#include "model/ModelValidator.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "backends/BackEnd.h"
#include "kvx/kvx_common.h"
#include "model/Handles.h"

namespace objscope {
namespace model {

namespace {

// Only a null name falls back to the position, so an unnamed second symbol is reported as
// symbols[1]; an empty name that is present is used as it stands.
std::string describe(const char* list, std::size_t index, TextRef name) {
  return name ? std::string(name.c_str()) : std::string(list) + "[" + std::to_string(index) + "]";
}

// `where` says what refers (a text, or what spells it: only spelled for
// the error).
template <class Where>
void check_reference(std::size_t target, std::size_t count, const Where& where, bool optional) {
  // kNone is the largest std::size_t and so fails the range test like any other bad index; only an
  // optional reference lets it through.
  if ((optional && target == kNone) || target < count) return;
  throw LoadError(kvx_err_bad_reference, std::string(where()) + " refers to no object");
}

// A string literal picks this overload over the template, and the lambda made here fits only the
// template, so the call does not come back to itself.
void check_reference(std::size_t target, std::size_t count, const char* where, bool optional) {
  check_reference(target, count, [where] { return where; }, optional);
}

// Finds a cycle in the graph whose edges `edges(node, visit)` reports;
// iterative, so long chains cannot exhaust the stack.  Returns the node on
// a cycle, or kNone.
std::size_t find_cycle(std::size_t count,
                       const std::function<void(std::size_t, std::vector<std::size_t>&)>& edges) {
  // White nodes are not yet entered, grey ones are on the path being walked, and black ones are
  // finished along with all they lead to.
  enum Colour : unsigned char { kWhite, kGrey, kBlack };
  std::vector<Colour> colour(count, kWhite);
  // The path being walked, each node with its edges and the next to follow.
  struct Step {
    std::size_t node;
    std::vector<std::size_t> next;
    std::size_t position = 0;
  };
  std::vector<Step> stack;
  // The step goes on the stack before its edges are asked for, so that the callback fills the
  // stored list directly. The push may move the stack's contents, which invalidates references to
  // earlier steps.
  auto enter = [&](std::size_t node) {
    colour[node] = kGrey;
    stack.push_back({node, {}, 0});
    edges(node, stack.back().next);
  };
  // Each node gets its turn as a root, since parts of the graph need not be connected; nodes
  // already reached from an earlier root are skipped, so the work grows with nodes plus edges.
  for (std::size_t root = 0; root < count; ++root) {
    if (colour[root] != kWhite) continue;
    enter(root);
    while (!stack.empty()) {
      Step& step = stack.back();
      if (step.position < step.next.size()) {
        // The position advances and the child is copied out before enter is called, because step
        // may dangle afterwards; it is fetched again on the next turn.
        std::size_t child = step.next[step.position++];
        if (child >= count) continue;
        // With edges 0 to 1, 1 to 2 and 2 to 1, node 1 is still grey when 2 is walked, so 1 is
        // returned and not 0, which merely leads to the cycle.
        if (colour[child] == kGrey) return child;
        if (colour[child] == kWhite) enter(child);
      } else {
        // A node reached again by a second path is black by then and is passed over: sharing is no
        // cycle.
        colour[step.node] = kBlack;
        stack.pop_back();
      }
    }
  }
  return kNone;
}

void check_limits(const ObjectFile& file) {
  const std::pair<const char*, std::size_t> lists[] = {
      {"symbols", file.symbols.size()}, {"types", file.types.size()}, {"loops", file.loops.size()}};
  for (const auto& list : lists)
    if (list.second > handles::kMaxObjects)
      throw LoadError(kvx_err_too_large, std::string("more than ") + std::to_string(handles::kMaxObjects) +
                                             " " + list.first);
  // Runs index the tables with 32-bit numbers.
  const std::pair<const char*, std::size_t> tables[] = {
      {"locations", file.locations.size()},       {"line rows", file.line_rows.size()},
      {"frame ranges", file.frame_ranges.size()}, {"register saves", file.register_saves.size()},
      {"locals", file.local_lists.size()},         {"line spans", file.line_spans.size()},
      {"categories", file.categories.size()},      {"branches", file.branches.size() + file.returns.size()},
      {"type lists", file.type_lists.size()},      {"members", file.members.size()},
      {"member functions", file.member_functions.size()}, {"bases", file.bases.size()},
      {"enumerators", file.enumerators.size()},    {"parameters", file.parameters.size()}};
  // Exactly UINT32_MAX entries still pass. The last index is then 0xFFFFFFFE, so no entry of
  // type_lists can have the index that Type::kNoLists reserves.
  for (const auto& table : tables)
    if (table.second > UINT32_MAX)
      throw LoadError(kvx_err_too_large, std::string("more than ") + std::to_string(UINT32_MAX) + " " + table.first);
}

// Every run lies inside its table, every line row names a known file.
void check_runs(const ObjectFile& file) {
  auto inside = [](Run run, std::size_t size, const char* what) {
    // The first test keeps the subtraction from wrapping, and adding instead could overflow 32
    // bits: first 4294967295 plus count 2 gives 1. In a table of 10, first 8 with count 3 fails
    // because 3 exceeds 2, while an empty run at 10 passes.
    if (run.first > size || run.count > size - run.first)
      throw LoadError(kvx_err_bad_reference, std::string("a run of ") + what + " lies outside its table");
  };
  for (const Symbol& s : file.symbols) {
    inside(s.locations, file.locations.size(), "locations");
    inside(s.categories, file.categories.size(), "categories");
    // This must hold before function_of is used, as it subscripts functions with whatever is not
    // kNone.
    if (s.function != kNone && s.function >= file.functions.size())
      throw LoadError(kvx_err_bad_reference, "a symbol refers to no function details");
  }
  for (const Function& f : file.functions) {
    inside(f.locals, file.local_lists.size(), "locals");
    inside(f.line_spans, file.line_spans.size(), "line spans");
    inside(f.frame_ranges, file.frame_ranges.size(), "frame ranges");
    inside(f.register_saves, file.register_saves.size(), "register saves");
    inside(f.loops, file.loop_lists.size(), "loops");
    inside(f.branches, file.branches.size(), "branches");
    inside(f.returns, file.returns.size(), "returns");
  }
  for (const Type& t : file.types)
    if (t.lists != Type::kNoLists && t.lists >= file.type_lists.size())
      throw LoadError(kvx_err_bad_reference, "a type refers to no lists");
  // The table is walked directly, so lists that no type refers to are checked too.
  for (const TypeLists& l : file.type_lists) {
    inside(l.members, file.members.size(), "members");
    inside(l.member_functions, file.member_functions.size(), "member functions");
    inside(l.bases, file.bases.size(), "bases");
    inside(l.enumerators, file.enumerators.size(), "enumerators");
    inside(l.parameters, file.parameters.size(), "parameters");
  }
  // Line rows are reached in two steps, from function to spans and from span to rows. The loop
  // above checked the first, this one the second, and line_at relies on both.
  for (const Run& span : file.line_spans) inside(span, file.line_rows.size(), "line rows");
  for (const LineRow& row : file.line_rows)
    if (row.file >= file.line_files.size()) throw LoadError(kvx_err_bad_reference, "a line row names no file");
  // Index 0 needs no exception here, because the ObjectFile constructor puts the empty place
  // there.
  const std::size_t places = file.places.size();
  for (const FrameRange& r : file.frame_ranges)
    if (r.return_address >= places || r.prev_frame_ptr >= places)
      throw LoadError(kvx_err_bad_reference, "a frame range names no place");
  for (const RegisterSave& r : file.register_saves)
    if (r.location >= places) throw LoadError(kvx_err_bad_reference, "a register save names no place");
}

void check_sections(const std::vector<Section>& sections, const char* list) {
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    // A section without data may have any length. One with data must hold exactly that many bytes,
    // so length 16 with 12 bytes fails, and a null pointer is accepted only for zero bytes.
    if (s.has_data && (s.data_size != s.length || (!s.data && s.data_size != 0)))
      throw LoadError(kvx_err_bad_field, describe(list, i, s.name) + ": length " + std::to_string(s.length) +
                                             " differs from its " + std::to_string(s.data_size) + " bytes");
  }
}

void check_references(const ObjectFile& file) {
  const std::size_t symbols = file.symbols.size(), types = file.types.size(), loops = file.loops.size();
  for (std::size_t g : file.globals) check_reference(g, symbols, "the global list", false);
  for (std::size_t u : file.udts) check_reference(u, types, "the UDT list", false);
  for (std::size_t t : file.typedefs) check_reference(t, types, "the typedef list", false);
  for (const SourceFile& f : file.files)
    for (std::size_t s : f.functions) check_reference(s, symbols, [&f] { return "file " + f.name; }, false);
  for (std::size_t i = 0; i < symbols; ++i) {
    const Symbol& s = file.symbols[i];
    // The inner lambda copies what, a parameter that is gone when it runs, but may refer to i and
    // s, which last for the whole turn. A symbol main with a bad type gives "main type refers to
    // no object".
    auto where = [&](const char* what) { return [&, what] { return describe("symbols", i, s.name) + what; }; };
    check_reference(s.type, types, where(" type"), true);
    const Function* f = file.function_of(s);
    if (!f) continue;
    for (std::size_t l : file.locals_of(*f)) check_reference(l, symbols, where(" local"), false);
    for (std::size_t l : file.loops_of(*f)) check_reference(l, loops, where(" loop"), false);
  }
  for (std::size_t i = 0; i < loops; ++i)
    for (std::size_t l : file.loops[i].sub_loops)
      check_reference(l, loops, [&] { return describe("loops", i, file.loops[i].name) + " sub-loop"; }, false);
  for (std::size_t i = 0; i < types; ++i) {
    const Type& t = file.types[i];
    auto where = [&](const char* what) { return [&, what] { return describe("types", i, t.name) + what; }; };
    check_reference(t.target, types, where(" target"), true);
    check_reference(t.owner, types, where(" class"), true);
    for (const Member& m : file.members_of(t)) check_reference(m.type, types, where(" member"), true);
    for (const MemberFunction& m : file.member_functions_of(t))
      check_reference(m.type, types, where(" member function"), true);
    for (const BaseClass& b : file.bases_of(t)) check_reference(b.type, types, where(" base"), true);
    for (const Parameter& p : file.parameters_of(t)) check_reference(p.type, types, where(" parameter"), true);
  }
}

// Locals and sub-loops form trees: a symbol listed as a local twice (by one
// function or by two), or a loop listed as a sub-loop twice, would make every
// walk below it repeat, doubling at each level of nesting.
void check_trees(const ObjectFile& file) {
  std::vector<bool> local(file.symbols.size(), false);
  // Symbols that name one piece of code (aliases) share its details: each
  // function's locals count once.
  std::vector<bool> seen(file.functions.size(), false);
  for (const Symbol& s : file.symbols) {
    const Function* f = file.function_of(s);
    if (!f || seen[s.function]) continue;
    seen[s.function] = true;
    for (std::size_t l : file.locals_of(*f)) {
      // The flags are shared by all functions, and a repeat counts as kvx_err_cycle even where
      // nothing refers back to itself. A ring in which each symbol is listed once passes here and
      // is left to check_cycles.
      if (local[l])
        throw LoadError(kvx_err_cycle, "symbol " + describe("symbols", l, file.symbols[l].name) +
                                           " is listed more than once as a local");
      local[l] = true;
    }
  }
  std::vector<bool> sub_loop(file.loops.size(), false);
  for (const Loop& loop : file.loops)
    for (std::size_t l : loop.sub_loops) {
      if (sub_loop[l])
        throw LoadError(kvx_err_cycle, "loop " + describe("loops", l, file.loops[l].name) +
                                           " is listed more than once as a sub-loop");
      sub_loop[l] = true;
    }
}

void check_cycles(const ObjectFile& file) {
  // Symbols without function details leave the list empty and so end the walk.
  std::size_t s = find_cycle(file.symbols.size(), [&](std::size_t node, std::vector<std::size_t>& out) {
    if (const Function* f = file.function_of(file.symbols[node])) {
      Span<std::size_t> locals = file.locals_of(*f);
      out.assign(locals.begin(), locals.end());
    }
  });
  if (s != kNone)
    throw LoadError(kvx_err_cycle, "symbol " + describe("symbols", s, file.symbols[s].name) +
                                       " is among its own locals");
  std::size_t l = find_cycle(file.loops.size(), [&](std::size_t node, std::vector<std::size_t>& out) {
    out = file.loops[node].sub_loops;
  });
  if (l != kNone)
    throw LoadError(kvx_err_cycle, "loop " + describe("loops", l, file.loops[l].name) +
                                       " is among its own sub-loops");
  // Types may refer to themselves only through a UDT, whose members are
  // not followed when a type is spelled or stripped.
  std::size_t t = find_cycle(file.types.size(), [&](std::size_t node, std::vector<std::size_t>& out) {
    const Type& type = file.types[node];
    // The test relies on the kinds from tpk_enum to tpk_class being numbered in a row. A struct
    // with a pointer to itself passes, as the walk goes from pointer to struct and stops; a
    // typedef whose target is itself fails.
    if (type.kind >= tpk_enum && type.kind <= tpk_class) return;
    if (type.target != kNone) out.push_back(type.target);
    for (const Parameter& p : file.parameters_of(type))
      if (p.type != kNone) out.push_back(p.type);
  });
  if (t != kNone)
    throw LoadError(kvx_err_cycle, "type " + describe("types", t, file.types[t].name) + " is built of itself");
}

}  // namespace

void validate(const ObjectFile& file) {
  check_limits(file);
  check_runs(file);
  // The section checks depend on no other pass; their place decides only which error is reported
  // first.
  check_sections(file.sections, "sections");
  check_sections(file.segments, "segments");
  check_references(file);
  check_trees(file);
  check_cycles(file);
}

}  // namespace model
}  // namespace objscope
