/*
 * Prints the type part of a dump by walking the type package through the context's TypeAccess. The
 * UDT and typedef lists are first gathered into records, then sorted where wanted, and only then
 * printed, each record going through the same detail routine. That routine writes the name lines
 * for any type and adds size, data members, member functions and bases for class-like kinds.
 * Static data members have no offset, so their address is looked up among the file's global
 * symbols by way of a name index that is built once per file and kept between calls.
 */
#include "TypePrinter.h"

#include <string>
#include <vector>

#include "NameTables.h"
#include "SortOrders.h"

namespace objlister {

namespace {

// A range test: it relies on the enumerators from tpk_union to tpk_class being contiguous, and any
// kind placed between them counts as class-like.
bool is_class_like(int kind) { return kind >= tpk_union && kind <= tpk_class; }

}  // namespace

const char* TypePrinter::type_display_name(kvx_type type, int flag) {
  return type_display_name(type, flag, m_context.types.kind(type));
}

const char* TypePrinter::type_display_name(kvx_type type, int flag, int kind) {
  // Enums follow the flag, class-like kinds are never tagged, and every other kind is tagged
  // whatever the flag says. So flag 0 gives false for an enum but true for a pointer.
  bool tagged = kind == tpk_enum ? flag == 1 : !is_class_like(kind);
  return m_context.types.display_name(type, tagged);
}

void TypePrinter::print_parameters(kvx_type function_type, const char* prefix) {
  kvx_type parameter = 0;
  int index = 0;
  // The index outlives the loop because it then holds the number of parameters printed. Two
  // parameters give "Parameters: A, B" and a line end; zero leaves the line unstarted, so the
  // other text is written whole.
  for (; m_context.types.parameter(function_type, index, parameter); ++index) {
    if (index == 0)
      m_context.dump_printf("%s    Parameters:", prefix);
    else
      m_context.dump_printf(",");
    m_context.dump_printf(" %s", text_or_empty(m_context.types.display_name(parameter, false)));
  }
  if (index > 0)
    m_context.dump_printf("\n");
  else
    m_context.dump_printf("%s    No parameters.\n", prefix);
}

void TypePrinter::print_demangled_name(const char* name, const char* lead, const char* prefix) {
  const dump_options& o = m_context.options;
  if (!o.demangle_funcs_udts) return;
  bool ok = false;
  const char* demangled = m_context.file_info->demangle_name(name, o.full_demangle, ok);
  // Success is judged by the ok flag alone, so a null result with ok set prints as an empty name.
  if (ok)
    m_context.dump_printf("%s%sdemangled name: %s\n", lead, prefix, text_or_empty(demangled));
  else
    m_context.dump_printf("%s%sNo name demangling could be done with %s\n", lead, prefix, text_or_empty(name));
}

// All bits set stands for both an unknown name and a symbol without a location address, so callers
// can't tell the two apart.
std::uint64_t TypePrinter::find_global_symbol_address(const char* name) {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  // The index is tied to the file by its address only. Its keys are string views into the reader's
  // own name text, so that text has to stay in place as long as the index is used.
  if (m_indexed_file != &file) {
    // An ELF symbol's name is its linkage name ("_ZN3geo5Shape5countE");
    // the name written in the source ("geo::Shape::count") is its second.
    // Each name keeps the first global that has it.
    m_first_global.clear();
    int count = file.get_num_global_syms();
    for (int i = 0; i < count; ++i) {
      kvx_sym symbol = file.get_global_sym(i);
      // emplace leaves an existing key alone, which is what makes the first global win: if symbols
      // 3 and 8 share a name, the index keeps 3.
      m_first_global.emplace(text_or_empty(file.get_sym_name(symbol)), i);
      if (const char* second = file.get_sym_second_name(symbol)) m_first_global.emplace(second, i);
    }
    // Set only after the loop, so a build cut short by an exception is started afresh on the next
    // call.
    m_indexed_file = &file;
  }
  auto found = m_first_global.find(text_or_empty(name));
  if (found == m_first_global.end()) return ~std::uint64_t(0);
  std::uint64_t address = 0;
  return first_location_address(file, file.get_global_sym(found->second), address) ? address : ~std::uint64_t(0);
}

kvx_type TypePrinter::stripped_target(kvx_type type) {
  kvx_type stripped = m_context.types.strip(type);
  // Only one pointer level is followed: a pointer to a pointer gives the stripped inner pointer,
  // not the type at its end.
  if (m_context.types.is_pointer(stripped)) stripped = m_context.types.strip(m_context.types.pointee(stripped));
  return stripped;
}

void TypePrinter::dump_type_detail(kvx_type type) {
  const dump_options& o = m_context.options;
  if (o.details || o.type_ptrs) m_context.dump_printf("    type pointer: 0x%x\n", low32(type));
  m_context.dump_printf("    name: ");
  m_context.dump_printf("%s\n", text_or_empty(type_display_name(type, 1)));
  const char* name = text_or_empty(m_context.types.type_name(type));
  print_demangled_name(name, "    ", "");
  if (is_class_like(m_context.types.kind(type))) {
    m_context.dump_printf("      Size: %d\n", m_context.types.size_in_bits(type));
    dump_data_members(type);
    dump_member_functions(type);
    dump_base_classes(type);
  }
  m_context.dump_printf("\n");
}

void TypePrinter::dump_data_members(kvx_type type) {
  TypeAccess::DataMember member;
  for (int index = 0; m_context.types.data_member(type, index, member); ++index) {
    if (index == 0) m_context.dump_printf("      Member data:\n\n");
    const char* member_name = text_or_empty(member.name);
    m_context.dump_printf("      name: %s\n", member_name);
    // An offset of -1 marks a static member. Its own name is tried first; if that gives no
    // address, the name is qualified with the type's, so "count" in "geo::Shape" is looked up as
    // "geo::Shape::count", the form a symbol's second name has.
    if (member.offset == -1) {
      std::uint64_t address = find_global_symbol_address(member_name);
      if (address == ~std::uint64_t(0)) {
        std::string qualified = std::string(text_or_empty(m_context.types.type_name(type))) + "::" + member_name;
        address = find_global_symbol_address(qualified.c_str());
      }
      m_context.dump_printf("      static data address: 0x%x\n", low32(address));
    } else {
      m_context.dump_printf("      offset: %d\n", member.offset);
    }
    if (member.is_bitfield) m_context.dump_printf("      bitfld(%d)\n", member.bitfield_size);
    m_context.dump_printf("      access: %s\n", access_name(member.access));
    m_context.dump_printf("      type: %s\n", text_or_empty(m_context.types.display_name(member.type, false)));
    m_context.dump_printf("      size: %d\n", m_context.types.size_in_bits(member.type));
    if (member.has_vtbl_loc) m_context.dump_printf("      vtbl_loc: %d\n", member.vtbl_loc);
    m_context.dump_printf("\n");
  }
}

void TypePrinter::dump_member_functions(kvx_type type) {
  TypeAccess::MemberFunction function;
  for (int index = 0; m_context.types.member_function(type, index, function); ++index) {
    if (index == 0) m_context.dump_printf("      Member functions:\n\n");
    const char* function_name = text_or_empty(function.name);
    m_context.dump_printf("      name: %s()\n", function_name);
    print_demangled_name(function_name, "      ", "");
    m_context.dump_printf("      type: %s\n", text_or_empty(type_display_name(function.type, 0)));
    m_context.dump_printf("      size: %d\n", m_context.types.size_in_bits(function.type));
    // The two spaces here and the four that print_parameters writes itself line up with the six of
    // the neighbouring lines.
    print_parameters(function.type, "  ");
    m_context.dump_printf("      access: %s\n", access_name(function.access));
    if (function.is_virtual) m_context.dump_printf("      virtual table index: %d\n", function.vtbl_index);
    m_context.dump_printf("      is_inline: %s\n", true_false(function.is_inline));
    m_context.dump_printf("      is_static: %s\n", true_false(function.is_static));
    m_context.dump_printf("      is_virtual: %s\n", true_false(function.is_virtual));
    m_context.dump_printf("      is_pure: %s\n", true_false(function.is_pure));
    m_context.dump_printf("\n");
  }
}

void TypePrinter::dump_base_classes(kvx_type type) {
  const dump_options& o = m_context.options;
  TypeAccess::BaseClass base;
  for (int index = 0; m_context.types.base_class(type, index, base); ++index) {
    if (index == 0) m_context.dump_printf("      Base class:\n\n");
    m_context.dump_printf("      base class name: %s\n", text_or_empty(m_context.types.type_name(base.type)));
    if (o.details || o.type_ptrs)
      m_context.dump_printf("      stripped type pointer: 0x%x\n", low32(stripped_target(base.type)));
    m_context.dump_printf("      offset: %d\n", base.offset);
    m_context.dump_printf("      virtuality: %s\n", true_false(base.is_virtual));
    m_context.dump_printf("      access: %s\n", access_name(base.access));
    m_context.dump_printf("\n");
  }
}

void TypePrinter::dump_udts() {
  int count = m_context.types.num_udts();
  if (count == 0) {
    m_context.dump_printf("  No user defined types.\n");
    return;
  }
  m_context.dump_printf("\n\n  Number of user defined types: %d\n", count);
  std::vector<udt_record> records;
  for (int i = 0; i < count; ++i) {
    udt_record record;
    record.handle = m_context.types.udt(i);
    record.name = text_or_empty(m_context.types.type_name(record.handle));
    record.kind = m_context.types.kind(record.handle);
    TypeAccess::DataMember member;
    // A first member without a name is treated like no member at all, and has_first_member keeps
    // its default.
    if (m_context.types.data_member(record.handle, 0, member) && member.name) {
      record.has_first_member = true;
      record.first_member = member.name;
    }
    records.push_back(std::move(record));
  }
  // Without either option the records stay in the package's order; typedefs, in contrast, are
  // sorted in every case.
  if (m_context.options.sort || m_context.options.sort_udts) sort_udts(records);
  dump_details(records, "  User defined type %d:\n");
}

void TypePrinter::dump_typedefs() {
  int count = m_context.types.num_typedefs();
  if (count == 0) {
    m_context.dump_printf("  No typedefs.\n");
    return;
  }
  m_context.dump_printf("\n\n  Number of typedefs: %d\n", count);
  std::vector<typedef_record> records;
  for (int i = 0; i < count; ++i) {
    typedef_record record;
    record.handle = m_context.types.typedef_at(i);
    record.name = text_or_empty(m_context.types.typedef_name(record.handle));
    records.push_back(std::move(record));
  }
  sort_typedefs(records);
  dump_details(records, "  Typedef %d:\n");
}

template <typename Record>
void TypePrinter::dump_details(const std::vector<Record>& records, const char* header) {
  // The number printed is the position after any sorting, counted from 0, and not the package's
  // index. The header is used as a format string, so it must hold exactly one %d, which is why the
  // position is cast to int.
  for (std::size_t p = 0; p < records.size(); ++p) {
    m_context.dump_printf(header, static_cast<int>(p));
    dump_type_detail(records[p].handle);
  }
}

}  // namespace objlister
