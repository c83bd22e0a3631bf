// The in-memory description of one object file, filled by a back end (JSON
// description, ELF) and read by the API classes.  Plain data: every
// reference between objects is an index into the owning vector; the loader
// checks them all, so readers may index without further checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace objscope {
namespace model {

typedef std::optional<std::string> Text;  // absent texts are reported as null
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Location {
  enum Kind { kNoParts = 0, kAddress, kRegister, kRegisterIndirect, kCfaBased };
  Kind kind = kNoParts;
  std::uint64_t address = 0;
  unsigned int reg = 0;
  long long offset = 0;
  bool has_range = false;         // without one: low 0, high all ones
  std::uint64_t low = 0;
  std::uint64_t high = 0;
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
  Text name;
  int own_index = -1;             // -1: its position in the list
  std::uint64_t flags = 0;
  std::uint64_t run_address = 0;
  std::uint64_t load_address = 0;
  std::uint64_t length = 0;
  std::uint64_t offset = 0;
  bool has_data = false;          // false: no bytes in the file
  std::vector<unsigned char> data;  // exactly `length` bytes when has_data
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
  Text swap_in, swap_out, is_swapped_in;
};

struct LineEntry {
  int line = 0;
  std::uint64_t address = 0;
  int column = 0;
  Text file;
  int further = 0;
};

struct FrameRange {
  std::uint64_t start = 0, end = 0;
  std::optional<Location> return_address;
  std::optional<Location> prev_frame_ptr;
};

struct RegisterSave {
  std::uint64_t start = 0, end = 0;
  int reg = 0;
  std::optional<Location> location;
};

struct Branch {
  std::uint64_t address = 0;
  Text target;
  bool fails = false;             // the fetch of this entry fails
};

struct SourcePosition {
  Text file;
  int line = 0, column = 0;
  std::uint64_t address = 0;
  std::uint64_t file_index = 0;
};

struct Loop {
  Text name;
  SourcePosition begin, end;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  std::vector<std::size_t> sub_loops;  // indexes into ObjectFile::loops
  bool info_fails = false;        // get_loop_info answers false
};

struct Function {
  std::vector<std::size_t> locals;  // indexes into ObjectFile::symbols
  std::vector<LineEntry> lines;
  bool has_line_range = false;
  int first_line = -1, last_line = -1;
  int frame_ptr_reg = 0;
  unsigned int frame_size = 0, register_mask = 0;
  std::vector<FrameRange> frame_ranges;
  std::vector<RegisterSave> register_saves;
  std::optional<int> register_save_count;  // overrides the count (may be < 0)
  std::vector<std::size_t> loops;   // top-level loops, indexes into ObjectFile::loops
  std::vector<Branch> branches;
  std::vector<Branch> returns;      // target unused
};

struct Symbol {
  Text name, second_name;
  int symbol_type = 1;
  int scope = 1;
  Text static_file;
  unsigned int section = 0;
  std::uint64_t value = 0;
  std::size_t type = kNone;       // index into ObjectFile::types
  bool loaded_ok = true;
  bool veneer = false, thumb = false, skeletal = false, trampoline = false, isr = false;
  std::vector<std::string> categories;
  std::vector<Location> locations;
  std::optional<Function> function;  // present for functions with details
};

enum Qualifier : unsigned int {
  kConst = 1, kVolatile = 2, kRestrict = 4, kIoport = 8, kOnchip = 16, kFar = 32, kNear = 64
};

struct Member {
  Text name;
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
  Text name;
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
  Text name;
  int value = 0;
};

struct Parameter {
  std::size_t type = kNone;
  Text name;
};

struct Type {
  int kind = 0;                   // kvx_type_kind_enum
  Text name;
  int encoding = 0;               // tpk_base: kvx_type_code_enum
  int size_bits = 0;
  int alignment = 0;
  std::size_t target = kNone;     // pointee, element, typedef target, qualified
                                  // type, return type of a function
  int num_elements = 0;
  unsigned int qualifiers = 0;    // tpk_qualified: Qualifier bits; tpk_function:
                                  // those of a member function's object
  std::size_t owner = kNone;      // tpk_ptm: the class whose member it points to
  bool prototyped = false;        // tpk_function: an empty list is "(void)"
  std::vector<Member> members;
  std::vector<MemberFunction> member_functions;
  std::vector<BaseClass> bases;
  std::vector<Enumerator> enumerators;
  std::vector<Parameter> parameters;
  bool varargs = false;
  Text display_plain, display_tagged;  // computed when absent
};

struct SourceFile {
  std::string name;
  std::vector<std::size_t> functions;  // symbol indexes
};

struct RegisterMapping {
  Text name;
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
  std::vector<Symbol> symbols;
  std::vector<std::size_t> globals;    // the global list, indexes into symbols
  std::vector<Loop> loops;
  std::vector<Type> types;
  std::vector<std::size_t> udts, typedefs;  // indexes into types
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
};

}  // namespace model
}  // namespace objscope
