// objscope_elf_bench <file> <rounds>: reads an object file with libobjscope
// and walks what it answers, `rounds` times: every section (name, length,
// relocations), every global symbol and every local of a function (names,
// value, type and its display name, locations with their ranges), every
// function's line rows, frame ranges and register saves, every type of the
// file (kind, names, members, member functions, bases, enumerators,
// parameters) and the source files.  Prints the seconds per round, the peak
// resident memory in KiB and a checksum of what it read.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvx/kvx.h"

namespace {

// The walk over types counts up from this number.
constexpr kvx_type kFirstType = 0x20000001;

// Folds every answer into one number, so that no call goes unused and runs over the same file can
// be compared. The sum starts at zero only on construction, so each walk needs a new Walker. The
// file and type package are held by reference and must outlive it.
class Walker {
 public:
  Walker(kvx::Ckvx_file_info& file, kvx::Ckvx_type_package& types) : m_file(file), m_types(types) {}

  unsigned long long walk() {
    sections();
    for (int i = 0; i < m_file.get_num_global_syms(); ++i) symbol(m_file.get_global_sym(i), true);
    // Stops at the first number whose kind is 0, so it relies on the file's types being numbered
    // without gaps.
    for (kvx_type t = kFirstType; m_types.get_type_kind(t) != 0; ++t) type(t);
    for (int i = 0; i < m_file.get_num_files(); ++i) {
      text(m_file.get_file_name(i));
      m_sum += static_cast<unsigned long long>(m_file.get_num_funcs_in_file(i));
    }
    return m_sum;
  }

 private:
  // Null adds 1 and an empty text adds 0, so the two stay distinct. "int" adds its length 3 plus
  // 105 for the first letter, 108 in all. The cast keeps a byte above 127 from counting as
  // negative.
  void text(const char* t) { m_sum += t ? std::strlen(t) + static_cast<unsigned char>(t[0]) : 1; }

  void sections() {
    for (int i = 0; i < m_file.get_num_sections(); ++i) {
      kvx::Ckvx_section_info* s = m_file.get_section(i);
      text(s->get_name());
      m_sum += s->get_length() + s->get_run_address() + static_cast<unsigned long long>(s->get_num_relocs());
      for (int r = 0; r < s->get_num_relocs(); ++r) m_sum += s->get_reloc(r)->get_virtual_address();
    }
  }

  void location(kvx::Ckvx_location* where) {
    if (!where) return;
    // Each form is asked for in turn, and those that come back non-null are added.
    if (auto* a = where->get_address_inf()) m_sum += a->get_address();
    if (auto* r = where->get_register_inf()) m_sum += r->get_register();
    // An offset may be negative; converted to unsigned it wraps, which still gives the same sum
    // each time.
    if (auto* o = where->get_offset_inf()) m_sum += static_cast<unsigned long long>(o->get_offset());
    if (auto* c = where->get_CFA_based_inf()) m_sum += static_cast<unsigned long long>(c->get_offset());
  }

  // Called with true for global symbols, and for their locals with false, which leaves out the
  // function details and ends the recursion after one level.
  void symbol(kvx_sym s, bool global) {
    text(m_file.get_sym_name(s));
    text(m_file.get_sym_second_name(s));
    text(m_file.get_static_file_name(s));
    m_sum += m_file.get_sym_value(s) + m_file.get_sym_section(s) + static_cast<unsigned>(m_file.get_symbol_type(s));
    text(m_types.get_display_name(m_file.get_sym_type(s), true));
    for (int j = 0; j < m_file.get_num_locations(s); ++j) {
      location(m_file.get_location(s, j));
      // Fresh for each location, and added only when a range is reported.
      kvx::address_type low = 0, high = 0;
      if (m_file.get_location_range(s, j, low, high)) m_sum += low ^ high;
    }
    if (!global) return;
    int line = 0, column = 0, further = 0;
    kvx::address_type address = 0, end = 0;
    const char* name = nullptr;
    // The getter fills its reference arguments and returns false past the last row, which ends the
    // loop. The frame ranges below are counted up front instead, while the register saves use this
    // same pattern.
    for (int j = 0; m_file.get_lnno(s, j, line, address, column, name, further); ++j) {
      m_sum += static_cast<unsigned long long>(line + column + further) + address;
      text(name);
    }
    for (int j = 0; j < m_file.get_num_frame_ranges(s); ++j) {
      kvx::Ckvx_frame_range* range = m_file.get_frame_range(s, j);
      m_sum += range->get_range()[0] + range->get_range()[1];
      location(range->get_return_address_location());
      location(range->get_prev_frame_ptr_location());
    }
    int reg = 0;
    kvx::Ckvx_location* saved = nullptr;
    for (int j = 0; m_file.get_reg_save(s, j, address, end, reg, saved); ++j) {
      m_sum += address + end + static_cast<unsigned>(reg);
      location(saved);
    }
    for (int j = 0; j < m_file.get_num_local_syms(s); ++j) symbol(m_file.get_local_sym(s, j), false);
  }

  // Puts every question to every type, whatever its kind. A getter that returns false at index 0
  // simply adds nothing.
  void type(kvx_type t) {
    m_sum += static_cast<unsigned>(m_types.get_type_kind(t) + m_types.get_size_in_bits(t));
    text(m_types.get_type_name(t));
    text(m_types.get_display_name(t, true));
    text(m_types.get_display_name(t, false));
    const char* name = nullptr;
    kvx_type other = 0;
    int offset = 0, access = 0, bits = 0, slot = 0, value = 0;
    // These flags only receive results and are not part of the sum.
    bool b1 = false, b2 = false, b3 = false, b4 = false;
    for (int i = 0; m_types.get_mdata(t, i, name, other, offset, access, b1, b2, bits, b3, slot); ++i) {
      text(name);
      m_sum += other + static_cast<unsigned>(offset + access + bits);
    }
    for (int i = 0; m_types.get_mfunc(t, i, name, other, access, slot, b1, b2, b3, b4); ++i) {
      text(name);
      m_sum += other + static_cast<unsigned>(access + slot);
    }
    for (int i = 0; m_types.get_bclass(t, i, other, offset, access, b1); ++i) m_sum += other + static_cast<unsigned>(offset);
    for (int i = 0; m_types.get_etor(t, i, name, value); ++i) {
      text(name);
      m_sum += static_cast<unsigned>(value);
    }
    // The index comes last in this call, unlike in the getters above.
    for (int i = 0; m_types.get_parameter(t, other, name, i); ++i) {
      text(name);
      m_sum += other;
    }
  }

  kvx::Ckvx_file_info& m_file;
  kvx::Ckvx_type_package& m_types;
  unsigned long long m_sum = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: objscope_elf_bench <file> <rounds>\n");
    return 2;
  }
  int rounds = std::atoi(argv[2]);
  unsigned long long checksum = 0;
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    // A new reader for each round, so every round pays for the full load, and its destruction
    // falls inside the timed span too.
    kvx::Ckorvex reader(nullptr);
    kvx::Ckvx_file_info* file = reader.read_object_file(argv[1]);
    if (!file) {
      // Starts as null so that the fixed text below is printed if no message is supplied.
      const char* text = nullptr;
      reader.get_kvx_error_msg(text);
      std::fprintf(stderr, "%s\n", text ? text : "read failed");
      return 1;
    }
    // Adds up over all rounds, so checksums can be compared only between runs with the same number
    // of rounds.
    checksum += Walker(*file, *reader.get_type_package()).walk();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  // The time is an average per round, while the peak memory covers the whole process. Linux gives
  // ru_maxrss in KiB.
  std::printf("%.6f %ld %llu\n", seconds / rounds, usage.ru_maxrss, checksum);
  return 0;
}
