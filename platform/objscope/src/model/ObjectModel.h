// The in-memory description of one object file, filled by a back end (JSON
// description, ELF) and read by the API classes.  Plain data: every
// reference between objects is an index into the owning vector; the loader
// checks them all, so readers may index without further checks.
//
// The model grows with what it holds: the lists of every symbol and
// function (locations, locals, line rows, frame ranges, register saves,
// ...) are runs of one table per file, texts point into the file's own
// bytes or into the model's text pool, and section bytes point into the
// file's bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/TextPool.h"

namespace objscope {
namespace model {

typedef std::optional<std::string> Text;  // a text of a description: absent ones are reported as null
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Entries [first, first + count) of one of the file's tables.  The tables
// of a file hold fewer than 2^32 entries (the validator checks).
struct Run {
  std::uint32_t first = 0, count = 0;
};

// A run of a table, for reading.
template <class T>
class Span {
 public:
  Span(const std::vector<T>& table, Run run) : m_first(table.data() + run.first), m_count(run.count) {}
  std::size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  const T& operator[](std::size_t i) const { return m_first[i]; }
  const T* begin() const { return m_first; }
  const T* end() const { return m_first + m_count; }
  // Entry `index`, null outside the run (negative indexes included).
  const T* at(long long index) const {
    return index >= 0 && static_cast<unsigned long long>(index) < m_count ? m_first + index : nullptr;
  }

 private:
  const T* m_first;
  std::size_t m_count;
};

// Appends to `table` and gives the run of what `add` appended.
template <class T, class Add>
Run append_run(std::vector<T>& table, Add add) {
  Run run;
  run.first = static_cast<std::uint32_t>(table.size());
  add(table);
  run.count = static_cast<std::uint32_t>(table.size() - run.first);
  return run;
}

struct Location {
  enum Kind : unsigned char { kNoParts = 0, kAddress, kRegister, kRegisterIndirect, kCfaBased };
  std::uint64_t address = 0;
  long long offset = 0;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  unsigned int reg = 0;
  Kind kind = kNoParts;
  bool has_range = false;         // without one: low 0, high all ones
};

// Where a frame keeps a value (a return address, a saved register): a
// location without a range.  Frames of a file use few places, each listed
// once (ObjectFile::places).
struct Place {
  std::uint64_t value = 0;        // the address, or the offset
  unsigned int reg = 0;
  Location::Kind kind = Location::kNoParts;

  static Place of(const Location& l) {
    Place p;
    p.value = l.kind == Location::kAddress ? l.address : static_cast<std::uint64_t>(l.offset);
    p.reg = l.reg;
    p.kind = l.kind;
    return p;
  }
};

struct Relocation {
  std::uint64_t address = 0;
  int index = 0;
  int type = 0;
  int kind = 0;
};

struct RunPageEntry {
  int page = 0;
  std::uint64_t offset = 0;
};

struct Section {
  TextRef name;
  int own_index = -1;             // -1: its position in the list
  std::uint64_t flags = 0;
  std::uint64_t run_address = 0;
  std::uint64_t load_address = 0;
  std::uint64_t length = 0;
  std::uint64_t offset = 0;
  bool has_data = false;          // false: no bytes in the file
  const unsigned char* data = nullptr;  // data_size bytes, in the file's bytes or the model's
  std::uint64_t data_size = 0;    // `length` when has_data
  bool writeable = false;
  bool allocated = false;
  bool code = false;
  int load_page = 0, run_page = 0, raw_load_page = 0, raw_run_page = 0;
  int download_action = 0;
  bool always_swapped_in = true;
  std::vector<RunPageEntry> run_page_entries;
  std::vector<Relocation> relocations;
};

struct OverlayPage {
  int page = 0;
  int number = -1;
  TextRef swap_in, swap_out, is_swapped_in;
};

struct LineRow {
  std::uint64_t address = 0;
  int line = 0;
  int column = 0;
  std::uint32_t file = 0;         // index into ObjectFile::line_files
  int further = 0;
};

// Places are indexes into ObjectFile::places; 0 is none.
struct FrameRange {
  std::uint64_t start = 0, end = 0;
  std::uint32_t return_address = 0;
  std::uint32_t prev_frame_ptr = 0;
};

struct RegisterSave {
  std::uint64_t start = 0, end = 0;
  std::uint32_t location = 0;
  int reg = 0;
};

struct Branch {
  std::uint64_t address = 0;
  TextRef target;
  bool fails = false;             // the fetch of this entry fails
};

struct SourcePosition {
  TextRef file;
  int line = 0, column = 0;
  std::uint64_t address = 0;
  std::uint64_t file_index = 0;
};

struct Loop {
  TextRef name;
  SourcePosition begin, end;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  std::vector<std::size_t> sub_loops;  // indexes into ObjectFile::loops
  bool info_fails = false;        // get_loop_info answers false
};

// The details of a function; each run is of the ObjectFile table named.
struct Function {
  Run locals;                     // local_lists: symbol indexes
  Run line_spans;                 // line_spans: runs of line_rows, in order
  Run frame_ranges;               // frame_ranges
  Run register_saves;             // register_saves
  Run loops;                      // loop_lists: top-level loop indexes
  Run branches;                   // branches
  Run returns;                    // returns (target unused)
  int first_line = -1, last_line = -1;
  int frame_ptr_reg = 0;
  unsigned int frame_size = 0, register_mask = 0;
  int register_save_count = 0;    // with has_register_save_count: the count (may be < 0)
  bool has_register_save_count = false;
  bool has_line_range = false;
};

struct Symbol {
  TextRef name, second_name, static_file;
  std::uint64_t value = 0;
  std::size_t type = kNone;       // index into ObjectFile::types
  std::size_t function = kNone;   // index into ObjectFile::functions: a function with details
  Run locations;                  // locations
  Run categories;                 // categories
  int symbol_type = 1;
  int scope = 1;
  unsigned int section = 0;
  bool loaded_ok = true;
  bool veneer = false, thumb = false, skeletal = false, trampoline = false, isr = false;
};

enum Qualifier : unsigned int {
  kConst = 1, kVolatile = 2, kRestrict = 4, kIoport = 8, kOnchip = 16, kFar = 32, kNear = 64
};

struct Member {
  TextRef name;
  std::size_t type = kNone;
  int offset = 0;                 // -1: static member
  int access = 0;
  bool bitfield = false;
  int bit_size = 0;
  bool artificial = false;
  bool has_vtbl_loc = false;
  int vtbl_loc = 0;
};

struct MemberFunction {
  TextRef name;
  std::size_t type = kNone;
  int access = 0;
  int vtbl_index = -1;
  bool is_inline = false, is_virtual = false, is_pure = false, is_static = false;
};

struct BaseClass {
  std::size_t type = kNone;
  int offset = 0;
  int access = 0;
  bool is_virtual = false;
};

struct Enumerator {
  TextRef name;
  int value = 0;
};

struct Parameter {
  std::size_t type = kNone;
  TextRef name;
};

// The lists of a type, each a run of the ObjectFile table of that name.
struct TypeLists {
  Run members, member_functions, bases, enumerators, parameters;
  bool empty() const {
    return !members.count && !member_functions.count && !bases.count && !enumerators.count && !parameters.count;
  }
};

struct Type {
  TextRef name;
  std::size_t target = kNone;     // pointee, element, typedef target, qualified
                                  // type, return type of a function
  std::size_t owner = kNone;      // tpk_ptm: the class whose member it points to
  int kind = 0;                   // kvx_type_kind_enum
  int encoding = 0;               // tpk_base: kvx_type_code_enum
  int size_bits = 0;
  int alignment = 0;
  int num_elements = 0;
  unsigned int qualifiers = 0;    // tpk_qualified: Qualifier bits; tpk_function:
                                  // those of a member function's object
  // Index into ObjectFile::type_lists; most types (pointers, typedefs, ...)
  // have no lists at all.
  std::uint32_t lists = kNoLists;
  bool prototyped = false;        // tpk_function: an empty list is "(void)"
  bool varargs = false;
  // An enum, union, struct or class whose name's text follows its tag
  // keyword and a space in one text ("struct " then the name): that text
  // is its tagged display name.
  bool keyword_before_name = false;

  static constexpr std::uint32_t kNoLists = 0xFFFFFFFF;
};

// Display names a description gives a type, in place of the computed ones.
struct GivenDisplayNames {
  TextRef plain, tagged;
};

struct SourceFile {
  std::string name;
  std::vector<std::size_t> functions;  // symbol indexes
};

struct RegisterMapping {
  TextRef name;
  int number = 0;
};

struct FlaggedText {
  std::uint64_t value = 0;
  bool flag = false;
  std::uint64_t value2 = 0;
  std::string text;
};

struct LoadEvent {
  enum Kind { kStep, kPercent, kWarning };
  Kind kind = kStep;
  std::string text;
  int percent = 0;
};

struct ReaderTexts {
  Text product_version, target_reader, target_reader_version;
};

struct ObjectFile {
  // File header.
  int target_type = 0;
  std::optional<bool> big_endian;  // absent: the reader's setting decides
  unsigned int object_file_class = 0;
  bool large_memory_model = false;
  int compiler_id = 0;
  unsigned int compiler_flags = 0;
  std::uint64_t start_address = 0;
  std::optional<unsigned int> timestamp;

  std::vector<Section> sections, segments;
  std::vector<OverlayPage> overlay_pages;
  std::deque<Symbol> symbols;  // grows without moving what it holds
  std::vector<std::size_t> globals;    // the global list, indexes into symbols
  std::vector<Loop> loops;
  std::deque<Type> types;  // grows without moving what it holds
  // The lists of types: members, member functions, bases, enumerators,
  // parameters, in runs that TypeLists give.
  std::vector<TypeLists> type_lists;
  std::vector<Member> members;
  std::vector<MemberFunction> member_functions;
  std::vector<BaseClass> bases;
  std::vector<Enumerator> enumerators;
  std::vector<Parameter> parameters;
  std::vector<std::size_t> udts, typedefs;  // indexes into types
  std::unordered_map<std::size_t, GivenDisplayNames> given_display_names;  // by type index
  // What get_type_name answers for pointers, references, pointers to
  // members, qualified types, arrays and function types that have no name
  // of their own: null, or their display name with or without the tag
  // keyword ("struct record *", "Shape *").  Spelled when asked, not kept.
  enum class UnnamedDerived { kNull, kTagged, kPlain };
  UnnamedDerived unnamed_derived = UnnamedDerived::kNull;
  std::vector<SourceFile> files;
  std::vector<RegisterMapping> register_mappings;
  std::optional<std::vector<unsigned char>> build_attributes;  // raw section bytes
  std::vector<std::pair<std::uint32_t, std::string>> numbered_texts;
  std::vector<FlaggedText> flagged_texts;
  ReaderTexts reader_texts;
  std::vector<LoadEvent> load_events;
  // A failure the description asks for: the read fails with this number
  // and text after the load events were reported.
  std::optional<std::pair<int, std::string>> injected_failure;

  // The tables that the runs of symbols and functions index.
  std::vector<Location> locations;
  std::vector<TextRef> categories;
  std::vector<Function> functions;
  std::vector<std::size_t> local_lists;   // symbol indexes
  std::vector<LineRow> line_rows;
  std::vector<Run> line_spans;             // runs of line_rows
  std::vector<TextRef> line_files;         // the files of line rows; 0 is "none"
  std::vector<FrameRange> frame_ranges;
  std::vector<RegisterSave> register_saves;
  std::vector<Place> places;               // of frames; 0 is none
  std::vector<std::size_t> loop_lists;     // loop indexes
  std::vector<Branch> branches, returns;

  // Where texts and bytes live: the bytes of the file they were read from
  // (kept for the model's life), texts the back end made, bytes it made.
  std::shared_ptr<const void> storage;
  TextPool texts;
  std::deque<std::vector<unsigned char>> made_bytes;

 private:
  std::map<std::tuple<int, unsigned int, std::uint64_t>, std::uint32_t> m_place_ids;

 public:

  ObjectFile() {
    line_files.emplace_back();
    places.emplace_back();
  }

  // The index of `where` in places, listed there when new.
  std::uint32_t place(const Location& where);

  // Gives `type` the lists (none when they are all empty).
  void set_lists(Type& type, const TypeLists& lists);
  const TypeLists& lists_of(const Type& t) const {
    static const TypeLists kEmpty;
    return t.lists == Type::kNoLists ? kEmpty : type_lists[t.lists];
  }
  Span<Member> members_of(const Type& t) const { return Span<Member>(members, lists_of(t).members); }
  Span<MemberFunction> member_functions_of(const Type& t) const {
    return Span<MemberFunction>(member_functions, lists_of(t).member_functions);
  }
  Span<BaseClass> bases_of(const Type& t) const { return Span<BaseClass>(bases, lists_of(t).bases); }
  Span<Enumerator> enumerators_of(const Type& t) const { return Span<Enumerator>(enumerators, lists_of(t).enumerators); }
  Span<Parameter> parameters_of(const Type& t) const { return Span<Parameter>(parameters, lists_of(t).parameters); }

  Span<Location> locations_of(const Symbol& s) const { return Span<Location>(locations, s.locations); }
  Span<TextRef> categories_of(const Symbol& s) const { return Span<TextRef>(categories, s.categories); }
  const Function* function_of(const Symbol& s) const {
    return s.function == kNone ? nullptr : &functions[s.function];
  }
  Span<std::size_t> locals_of(const Function& f) const { return Span<std::size_t>(local_lists, f.locals); }
  Span<FrameRange> frame_ranges_of(const Function& f) const { return Span<FrameRange>(frame_ranges, f.frame_ranges); }
  Span<RegisterSave> register_saves_of(const Function& f) const {
    return Span<RegisterSave>(register_saves, f.register_saves);
  }
  Span<std::size_t> loops_of(const Function& f) const { return Span<std::size_t>(loop_lists, f.loops); }
  Span<Branch> branches_of(const Function& f) const { return Span<Branch>(branches, f.branches); }
  Span<Branch> returns_of(const Function& f) const { return Span<Branch>(returns, f.returns); }
  // Line rows of a function, across its spans.
  std::size_t line_count(const Function& f) const;
  const LineRow* line_at(const Function& f, long long index) const;
  const char* line_file(const LineRow& row) const { return line_files[row.file].c_str(); }
};

}  // namespace model
}  // namespace objscope
