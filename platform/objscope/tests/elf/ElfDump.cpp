// objscope_elfdump: prints what the reader answers for one file, one record
// per line with tab-separated fields, for the tests that compare it with
// the GNU tools.  Exit status 0, or 1 with "error <n>: <text>" when the
// file does not read.
#include <cstdio>
#include <string>

#include "kvx/kvx.h"

namespace {

// Reads one object file, or one member of an archive, through the kvx reader and prints its
// answers to standard output. main obtains the file object and the type package and hands both to
// Dumper, whose run fixes the order of the records: header, sections, segments, symbols, source
// files, types, attributes. A function's locals, lines and frame records follow its own symbol
// line and repeat its name as their key. The helpers before the class turn strings, numbers and
// locations into fields, with a dash for a null string or location.
std::string text(const char* t) { return t ? t : "-"; }

// The cast makes the argument match %llx whatever type uint64_t is. The longest result, 0x and 16
// digits, fits the buffer easily; zero prints as 0x0.
std::string hex(std::uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

// The first kind of information that is not null decides the form, so the order of the tests
// matters if a location answers to more than one. Register 6 with offset -16 gives breg:6:-16. A
// location of none of the four kinds gives none, which is distinct from the dash for no location
// at all.
std::string location_text(kvx::Ckvx_location* where) {
  if (!where) return "-";
  if (auto* a = where->get_address_inf()) return "addr:" + hex(a->get_address());
  if (auto* o = where->get_offset_inf())
    return "breg:" + std::to_string(o->get_register()) + ":" + std::to_string(o->get_offset());
  if (auto* r = where->get_register_inf()) return "reg:" + std::to_string(r->get_register());
  if (auto* c = where->get_CFA_based_inf()) return "cfa:" + std::to_string(c->get_offset());
  return "none";
}

// Holds plain pointers to the file object and type package and frees neither, so the reader they
// came from must outlive it.
class Dumper {
 public:
  Dumper(kvx::Ckvx_file_info* file, kvx::Ckvx_type_package* types) : m_file(file), m_types(types) {}

  void run() {
    header();
    sections();
    segments();
    symbols();
    files();
    type_lists();
    attributes();
  }

 private:
  void header() {
    // Only what get_timestamp returns is printed; the stamp it may fill in is dropped.
    unsigned int stamp = 0;
    std::printf("header\t%d\t%d\t%u\t%s\t%s\t%d\t%d\n", m_file->get_target_type(), m_file->is_big_endian(),
                m_file->get_object_file_class(), hex(m_file->get_start_address()).c_str(),
                hex(m_file->get_compiler_flags()).c_str(), m_file->get_compiler_id(),
                m_file->get_timestamp(stamp));
  }

  // Sections and segments share this record, told apart by kind. The flags column has a fixed
  // width of three: allocated code that cannot be written shows as -AX.
  void section(const char* kind, int n, kvx::Ckvx_section_info* s) {
    std::string data = "-";
    if (const unsigned char* bytes = s->get_data()) {
      // The dash is kept for a section without bytes; one that has a data pointer but length 0
      // prints an empty last field.
      data.clear();
      char pair[3];
      for (unsigned long i = 0; i < s->get_length(); ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        data += pair;
      }
    }
    std::printf("%s\t%d\t%s\t%s\t%s\t%s\t%s\t%s\t%c%c%c\t%s\n", kind, n, text(s->get_name()).c_str(),
                hex(s->get_length()).c_str(), hex(s->get_run_address()).c_str(), hex(s->get_load_address()).c_str(),
                hex(s->get_offset()).c_str(), hex(s->get_flags()).c_str(), s->is_writeable() ? 'W' : '-',
                s->is_allocated() ? 'A' : '-', s->is_code() ? 'X' : '-', data.c_str());
  }

  void sections() {
    for (int i = 0; i < m_file->get_num_sections(); ++i) {
      kvx::Ckvx_section_info* s = m_file->get_section(i);
      // Sections are numbered from 1, and their relocations carry the same number so the two
      // records can be matched. Segments are numbered from 0.
      section("section", i + 1, s);
      for (int r = 0; r < s->get_num_relocs(); ++r) {
        kvx::Ckvx_relocation_entry* e = s->get_reloc(r);
        std::printf("reloc\t%d\t%s\t%d\t%d\t%d\n", i + 1, hex(e->get_virtual_address()).c_str(),
                    e->get_relocation_type(), e->get_reloc_kind(), e->get_index());
      }
    }
  }

  void segments() {
    for (int i = 0; i < m_file->get_num_segments(); ++i) section("segment", i, m_file->get_segment(i));
  }

  // Handle 0 means no type and prints as a dash; other types are spelled with the struct keyword.
  std::string type_text(kvx_type type) { return type ? text(m_types->get_display_name(type, true)) : "-"; }

  // Prints one line for a global or a local; owner is the running number for the one and the
  // function's name for the other. Several locations are joined by commas, each followed by its
  // range where it has one, as in reg:0[0x10-0x20),cfa:-24.
  void symbol(const char* kind, const std::string& owner, kvx_sym s) {
    std::string where;
    for (int j = 0; j < m_file->get_num_locations(s); ++j) {
      kvx::address_type low = 0, high = 0;
      where += (j ? "," : "") + location_text(m_file->get_location(s, j));
      // A range from 0 to the highest address covers everything, so it is left out and the
      // location prints as if it had no range.
      if (m_file->get_location_range(s, j, low, high) && !(low == 0 && high == ~kvx::address_type{0}))
        where += "[" + hex(low) + "-" + hex(high) + ")";
    }
    std::printf("%s\t%s\t%s\t%s\t%u\t%d\t%d\t%s\t%s\t%d%d\t%s\t%s\n", kind, owner.c_str(),
                text(m_file->get_sym_name(s)).c_str(), text(m_file->get_sym_second_name(s)).c_str(),
                m_file->get_sym_section(s), m_file->get_scope_type(s), m_file->get_symbol_type(s),
                hex(m_file->get_sym_value(s)).c_str(), where.empty() ? "-" : where.c_str(), m_file->is_thumb(s),
                m_file->is_veneer(s), text(m_file->get_static_file_name(s)).c_str(),
                type_text(m_file->get_sym_type(s)).c_str());
  }

  void function(const std::string& name, kvx_sym f) {
    for (int j = 0; j < m_file->get_num_local_syms(f); ++j) symbol("local", name, m_file->get_local_sym(f, j));
    for (int j = 0; j < m_file->get_num_lnnos(f); ++j) {
      // Declared inside the loop so that each line entry starts from zeros and null and takes
      // nothing from the entry before.
      int line = 0, column = 0, further = 0;
      kvx::address_type address = 0;
      const char* source = nullptr;
      m_file->get_lnno(f, j, line, address, column, source, further);
      std::printf("line\t%s\t%s\t%d\t%s\t%d\t%d\n", name.c_str(), text(source).c_str(), line, hex(address).c_str(),
                  column, further);
    }
    int first = 0, last = 0;
    // The record appears only when the reader knows the range; there is no line with zeros in its
    // place.
    if (m_file->get_func_line_range(f, first, last)) std::printf("range\t%s\t%d\t%d\n", name.c_str(), first, last);
    for (int j = 0; j < m_file->get_num_frame_ranges(f); ++j) {
      kvx::Ckvx_frame_range* r = m_file->get_frame_range(f, j);
      // The range is a pair: element 0 is printed as its first address and element 1 as its
      // second.
      const kvx::address_type* range = r->get_range();
      std::printf("frame\t%s\t%s\t%s\t%s\t%s\n", name.c_str(), hex(range[0]).c_str(), hex(range[1]).c_str(),
                  location_text(r->get_return_address_location()).c_str(),
                  location_text(r->get_prev_frame_ptr_location()).c_str());
    }
    for (int j = 0; j < m_file->get_num_reg_saves(f); ++j) {
      kvx::address_type start = 0, end = 0;
      int reg = 0;
      kvx::Ckvx_location* where = nullptr;
      m_file->get_reg_save(f, j, start, end, reg, where);
      std::printf("save\t%s\t%s\t%s\t%d\t%s\n", name.c_str(), hex(start).c_str(), hex(end).c_str(), reg,
                  location_text(where).c_str());
    }
    // Frame register, size and register mask are printed once per function, and only if it has at
    // least one frame range.
    if (m_file->get_num_frame_ranges(f) > 0)
      std::printf("frameinfo\t%s\t%d\t%u\t%s\n", name.c_str(), m_file->get_frame_ptr_reg(f),
                  m_file->get_frame_size(f), hex(m_file->get_register_mask(f)).c_str());
  }

  void symbols() {
    for (int i = 0; i < m_file->get_num_global_syms(); ++i) {
      kvx_sym s = m_file->get_global_sym(i);
      symbol("symbol", std::to_string(i + 1), s);
      // The details come directly after the function's own line, before the next symbol.
      if (m_file->get_symbol_type(s) == kvx_function) function(text(m_file->get_sym_name(s)), s);
    }
    // No count is asked for here: the walk by name ends at the first index that answers handle 0.
    for (int i = 0; kvx_sym s = m_file->get_sym_by_name_index(i); ++i)
      std::printf("byname\t%s\n", text(m_file->get_sym_name(s)).c_str());
    for (int i = 0; i < m_file->get_num_funcs(); ++i)
      std::printf("func\t%s\n", text(m_file->get_sym_name(m_file->get_func(i))).c_str());
  }

  void files() {
    for (int i = 0; i < m_file->get_num_files(); ++i) {
      std::string names;
      for (int j = 0; j < m_file->get_num_funcs_in_file(i); ++j) {
        kvx_sym f = 0;
        // Names are joined by commas in index order. A source file without functions still gets
        // its line, with the last field empty.
        if (m_file->get_function_in_file(i, j, f)) names += (j ? "," : "") + text(m_file->get_sym_name(f));
      }
      std::printf("file\t%s\t%s\n", text(m_file->get_file_name(i)).c_str(), names.c_str());
    }
  }

  // Structs and enumerations take the same path: each loop below runs until its call answers
  // false, so a kind of entry the type lacks simply prints nothing. The output variables are
  // shared between the loops, and are printed only after a call that answered true.
  void udt(kvx_type t) {
    std::string name = text(m_types->get_type_name(t));
    std::printf("udt\t%s\t%d\t%d\t%s\n", name.c_str(), m_types->get_type_kind(t), m_types->get_size_in_bits(t),
                type_text(t).c_str());
    const char* member = nullptr;
    kvx_type type = 0;
    int offset = 0, access = 0, bits = 0, vtbl = 0;
    bool bitfield = false, artificial = false, has_vtbl = false;
    // The width column is 0 for a member that is not a bit-field. The last two columns are the
    // member type's spelling and its bare name.
    for (int j = 0; m_types->get_mdata(t, j, member, type, offset, access, bitfield, artificial, bits, has_vtbl, vtbl); ++j)
      std::printf("member\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%s\t%s\n", name.c_str(), text(member).c_str(), offset, access,
                  bitfield ? bits : 0, artificial, has_vtbl, type_text(type).c_str(),
                  text(m_types->get_type_name(type)).c_str());
    int index = 0;
    bool is_inline = false, is_virtual = false, is_pure = false, is_static = false;
    for (int j = 0; m_types->get_mfunc(t, j, member, type, access, index, is_inline, is_virtual, is_pure, is_static); ++j)
      std::printf("method\t%s\t%s\t%d\t%d\t%d%d%d%d\t%s\n", name.c_str(), text(member).c_str(), access, index,
                  is_inline, is_virtual, is_pure, is_static, type_text(type).c_str());
    bool is_virtual_base = false;
    for (int j = 0; m_types->get_bclass(t, j, type, offset, access, is_virtual_base); ++j)
      std::printf("base\t%s\t%s\t%d\t%d\t%d\n", name.c_str(), type_text(type).c_str(), offset, access,
                  is_virtual_base);
    int value = 0;
    for (int j = 0; m_types->get_etor(t, j, member, value); ++j)
      std::printf("enumerator\t%s\t%s\t%d\n", name.c_str(), text(member).c_str(), value);
  }

  void attributes() {
    kvx::Ckvx_build_attributes* attributes = m_file->get_build_attributes();
    // The pointer is tested in the loop condition, so a file without build attributes prints no
    // vendor lines.
    for (int i = 0; attributes && i < attributes->get_num_vendors(); ++i)
      std::printf("vendor\t%s\n", text(attributes->get_vendor(i)->get_name()).c_str());
  }

  void type_lists() {
    if (!m_types) return;
    for (int i = 0; i < m_types->get_num_udts(); ++i) udt(m_types->get_udt(i));
    // A typedef line pairs its own name with the spelling of the type that map_type_f answers for
    // it.
    for (int i = 0; i < m_types->get_num_typedefs(); ++i) {
      kvx_type t = m_types->get_typedef(i);
      std::printf("typedef\t%s\t%s\n", text(m_types->get_type_name(t)).c_str(),
                  type_text(m_types->map_type_f(t)).c_str());
    }
  }

  kvx::Ckvx_file_info* m_file;
  kvx::Ckvx_type_package* m_types;
};

}  // namespace

// Wrong usage exits with 2 and writes to stderr, apart from the 1 of a file that does not read.
// Read errors go to standard output, where the records would have been.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: objscope_elfdump <object-file> | <archive> <member>\n");
    return 2;
  }
  kvx::Ckorvex reader(nullptr);
  kvx::Ckvx_file_info* file = nullptr;
  if (argc == 3) {
    kvx::Ckvx_library_reader archive;
    int code = archive.open_library_file(argv[1]);
    // The member is looked up only if the archive opened, and it is read into the reader declared
    // above, which then serves both ways of calling the program.
    if (code == 0) code = archive.get_kvx_by_obj_filename(argv[2], &reader);
    if (code != 0) {
      const char* message = nullptr;
      reader.get_kvx_error_msg(message);
      // The reader's message is preferred; the archive's own text is used when the reader has
      // none.
      std::printf("error %d: %s\n", code, text(message ? message : archive.get_error_text()).c_str());
      return 1;
    }
    // The archive object ends with this block, so the dump below works from what the reader holds.
    file = reader.get_file_info();
  } else {
    file = reader.read_object_file(argv[1]);
  }
  // Catches a null file from either branch, before Dumper would use the pointer.
  if (!file) {
    const char* message = nullptr;
    int code = reader.get_kvx_error_msg(message);
    std::printf("error %d: %s\n", code, text(message).c_str());
    return 1;
  }
  Dumper(file, reader.get_type_package()).run();
  return 0;
}
