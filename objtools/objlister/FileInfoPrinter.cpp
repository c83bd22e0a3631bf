/*
 * Writes the report on a loaded file in a fixed order: header, sections, global symbols, UDTs,
 * typedefs, register mappings. The entry method must run after the load, because it takes the file
 * information from the shared context; it puts the type package there before it calls the other
 * printers. Each section is finished, with its paging, relocations, flags and bytes, before the
 * next one starts. Text goes through the gated call, so quiet drops it, except for the message
 * about a failed load.
 */
#include "FileInfoPrinter.h"

#include <cstring>

#include "NameTables.h"
#include "SymbolPrinter.h"
#include "TypePrinter.h"

namespace objlister {

void FileInfoPrinter::dump_generic_information() {
  // Held to the end of the function, so the early returns below also write out the gathered text
  // when the block closes.
  DumpContext::Block block(m_context);
  const dump_options& o = m_context.options;
  m_context.dump_printf("\n\nGeneric Information:\n");
  // A null here covers both a failed load and no load at all. The header step dereferences the
  // file information and the reader without a test, so this return has to stay ahead of it.
  if (!m_context.file_info) {
    m_context.direct_printf("Error: the file did not load. read_object* returned NULL.\n");
    return;
  }
  // The load leaves the type package unset. It is fetched here, before any symbol or type printer
  // runs, since they read it from the context.
  m_context.types.reset(m_context.reader ? m_context.reader->get_type_package() : nullptr);
  if (o.dump_nothing) return;
  // This mode stops after the filtered section list: no header, symbols or types are written.
  if (o.idata_only) {
    dump_sections();
    m_context.dump_printf("\n\n");
    return;
  }
  dump_file_header();
  m_context.dump_printf("\nBegin section info:\n");
  dump_sections();
  m_context.dump_printf("End section info.\n\n");
  m_context.dump_printf("  Number of global symbols: %d\n", m_context.file_info->get_num_global_syms());
  if (o.print_syms) {
    m_context.dump_printf("\nBegin Global symbols:\n");
    m_symbols.dump_symbols("");
    m_context.dump_printf("End Global symbols.\n\n");
  }
  if (o.print_udts) m_types.dump_udts();
  if (!o.testing) m_types.dump_typedefs();
  m_symbols.dump_register_mappings();
  if (o.dss) m_symbols.dump_sorted_symbol_lists();
  m_context.dump_printf("\n");
}

void FileInfoPrinter::dump_file_header() {
  const dump_options& o = m_context.options;
  kvx::Ckvx_file_info& file = *m_context.file_info;
  kvx::Ckorvex& reader = *m_context.reader;
  // With testing set, the reader versions appear only if details is set too; the enhancements
  // version stays out under testing even then.
  if (o.details || !o.testing) {
    m_context.dump_printf("  KVX product version: \"%s\"\n", text_or_empty(reader.get_product_version()));
    m_context.dump_printf("  Target specific reader: %s\n", text_or_empty(reader.get_name_of_target_specific_reader()));
    m_context.dump_printf("  Target specific reader version: \"%s\"\n",
                          text_or_empty(reader.get_target_specific_reader_version()));
    if (!o.testing) m_context.dump_printf("  Enhancements version: %d\n", o.enhancements_version);
  }
  if (file.is_large_memory_model()) m_context.dump_printf("  Large memory model\n");
  int compiler_id = file.get_compiler_id();
  if (o.details) m_context.dump_printf("  Compiler: %s\n", compiler_name(compiler_id));
  unsigned flags = file.get_compiler_flags();
  // The line is left open after the number so that the names can follow it, each bringing its own
  // leading comma. Flags 0x3 from compiler 1 give "0x3, F_RELFLG, F_EXEC"; for other compilers the
  // number stands alone, as the names apply to id 1 only.
  if (flags != 0) {
    m_context.dump_printf("  Compiler specific flags: 0x%x", flags);
    if (compiler_id == 1)
      for (const FlagName& flag : kCompilerFlagNames)
        if (flags & flag.bit) m_context.dump_printf("%s", flag.text);
    m_context.dump_printf("\n");
  }
  m_context.dump_printf(file.is_big_endian() ? "  Big Endian\n" : "  Little Endian\n");
  m_context.dump_printf("  Processor: %s\n", processor_name(file.get_target_type()));
  m_context.dump_printf("  Starting address: 0x%x\n", low32(file.get_start_address()));
  if (!o.testing) {
    unsigned timestamp = 0;
    if (file.get_timestamp(timestamp))
      m_context.dump_printf("  Timestamp: 0x%08x\n", timestamp);
    else
      m_context.dump_printf("  Timestamp not supplied\n");
  }
}

void FileInfoPrinter::dump_sections() {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  int count = file.get_num_sections();
  m_context.dump_printf("  Number of sections: %d\n", count);
  for (int index = 0; index < count; ++index) {
    kvx::Ckvx_section_info* section = file.get_section(index);
    // A null section is passed over but still counts in the number printed above, and the sections
    // after it keep their own numbers.
    if (!section) continue;
    // Compares six characters only, so a name such as ".idata$2" passes as well. A section without
    // a name is compared as "" and is left out.
    if (m_context.options.idata_only && std::strncmp(text_or_empty(section->get_name()), ".idata", 6) != 0) continue;
    dump_section(*section, index);
  }
}

void FileInfoPrinter::dump_section(kvx::Ckvx_section_info& section, int index) {
  const dump_options& o = m_context.options;
  // The heading counts from one while the index is zero-based, as is the number in the mismatch
  // message: index 0 is written as "Section 1".
  m_context.dump_printf("  Section %d:\n", index + 1);
  m_context.dump_printf("     name: %s\n", text_or_empty(section.get_name()));
  if (section.get_index() != index)
    m_context.dump_printf(
        "Error: This section thinks that it is section %d, but it's container\n  says that it's section %d\n\n",
        section.get_index(), index);
  m_context.dump_printf("     length: 0x%x\n", low32(section.get_length()));
  m_context.dump_printf("     load location: 0x%x\n", low32(section.get_load_address()));
  m_context.dump_printf("     run location: 0x%x\n", low32(section.get_run_address()));
  int load_page = section.get_load_page();
  int run_page = section.get_run_page();
  m_context.dump_printf("     memory page: 0x%x\n", load_page);
  if (run_page != load_page) m_context.dump_printf("     memory run page: 0x%x\n", run_page);
  // Action 0 means there is nothing to tell about overlays, and the name lookup for it would
  // return null, so the overlay part is entered for other values only.
  if (section.get_download_action() != 0) dump_overlay_info(section);
  m_context.dump_printf("     is_writeable: %s\n", true_false(section.is_writeable()));
  m_context.dump_printf("     is_allocated: %s\n", true_false(section.is_allocated()));
  m_context.dump_printf("     is_code: %s\n", true_false(section.is_code()));
  int relocs = section.get_num_relocs();
  m_context.dump_printf("     Number of relocation entries: %d\n", relocs);
  int compiler_id = m_context.file_info->get_compiler_id();
  for (int i = 0; i < relocs; ++i)
    if (kvx::Ckvx_relocation_entry* entry = section.get_reloc(i)) dump_relocation(*entry, i, compiler_id);
  if (o.details || !o.testing) dump_section_flags(section.get_flags());
  if (o.hexdump) dump_section_data(section);
}

void FileInfoPrinter::dump_overlay_info(kvx::Ckvx_section_info& section) {
  int load_page = section.get_load_page();
  int raw_run_page = section.get_raw_run_page();
  int raw_load_page = section.get_raw_load_page();
  // Both raw pages are compared with the load page.
  if (raw_run_page != load_page) m_context.dump_printf("     raw run page: 0x%x\n", raw_run_page);
  if (raw_load_page != load_page) m_context.dump_printf("     raw load page: 0x%x\n", raw_load_page);
  if (section.is_always_swapped_in()) m_context.dump_printf("     is always swapped in: true\n");
  unsigned entries = section.get_num_run_page_entries();
  for (unsigned i = 0; i < entries; ++i) {
    int n = static_cast<int>(i);
    m_context.dump_printf("     run page table[%d]: page = %d, offset = %d\n", n, section.get_run_page_entry_page(n),
                          static_cast<int>(low32(section.get_run_page_entry_offset(n))));
  }
  m_context.dump_printf("     download action: %s\n", download_action_name(section.get_download_action()));
  dump_page_actions(raw_load_page, "load", "       overlay page number for raw load page (%d): %d\n");
  dump_page_actions(raw_run_page, "run", "       overlay page number for raw run page(%d): %d\n");
}

// The overlay format must take two ints, the page and then the overlay number. It is passed in
// whole because the texts for load and run pages differ. Actions with a null text are skipped, and
// an overlay number of -1 means the page has none.
void FileInfoPrinter::dump_page_actions(int page, const char* page_kind, const char* overlay_format) {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  struct Action {
    const char* label;
    const char* text;
  };
  const Action actions[] = {
      {"swap in actions", file.swap_in_action(page)},
      {"swap out actions", file.swap_out_action(page)},
      {"is swapped in actions", file.is_swapped_in_action(page)},
  };
  for (const Action& action : actions)
    if (action.text)
      m_context.dump_printf("       %s for raw %s page(%d): \"%s\"\n", action.label, page_kind, page, action.text);
  int overlay = file.get_overlay_page_number(page);
  if (overlay != -1) m_context.dump_printf(overlay_format, page, overlay);
}

void FileInfoPrinter::dump_relocation(kvx::Ckvx_relocation_entry& entry, int number, int compiler_id) {
  kvx::Ckvx_file_info& file = *m_context.file_info;
  bool reloc_names = m_context.options.reloc_names;
  int type = entry.get_relocation_type();
  int index = entry.get_index();
  bool is_symbol = entry.get_reloc_kind() != 0;
  m_context.dump_printf("     Reloc entry #%d:  address 0x%x, ", number, low32(entry.get_virtual_address()));
  // Entry indices are one-based, so index 0 names nothing and is printed as a number. For compiler
  // 1 a name is used only for types up to 0x3FFF and for 0x4011 with or without bit 0x8000: 0xC011
  // becomes 0x4011 under the mask and passes, while 0x4003 falls back to the index.
  bool named = reloc_names && index >= 1 && (compiler_id != 1 || (type & ~0x8000) == 0x4011 || type <= 0x3FFF);
  if (named && is_symbol) {
    // An index beyond the global list names no symbol: written as "".
    m_context.dump_printf("symbol %s, ", text_or_empty(file.get_sym_name(file.get_global_sym(index - 1))));
  } else if (named) {
    // One is taken off to reach the zero-based section list: index 3 reads section 2, the one
    // headed "Section 3".
    kvx::Ckvx_section_info* target = file.get_section(index - 1);
    m_context.dump_printf("section %s, ", target ? text_or_empty(target->get_name()) : "");
  } else {
    m_context.dump_printf("%s index %d, ", is_symbol ? "symbol" : "section", index);
  }
  // The type names belong to compiler 1. Other compilers, and types without a row in the table,
  // leave this null and the number is printed.
  const char* name = reloc_names && compiler_id == 1 ? reloc_type_name(type) : nullptr;
  if (name)
    m_context.dump_printf("relocation type: %s\n", name);
  else
    m_context.dump_printf("relocation type: %d\n", type);
}

void FileInfoPrinter::dump_section_flags(std::uint64_t flags) {
  m_context.dump_printf("     YV flags: 0x%x  == ", low32(flags));
  for (const FlagName& flag : kSectionFlagNames)
    if (flags & flag.bit) m_context.dump_printf("%s", flag.text);
  // Bits 8 to 11 hold the alignment as a power of two. Flags 0x320 give exponent 3 and so 8 bytes;
  // the largest exponent, 15, gives 32768.
  m_context.dump_printf("\n     YV: Align on %d byte boundary.\n", 1 << ((flags >> 8) & 0xF));
}

void FileInfoPrinter::dump_section_data(kvx::Ckvx_section_info& section) {
  // Null data writes nothing at all, whereas a length of zero still gets the heading and an empty
  // line.
  const unsigned char* data = section.get_data();
  if (!data) return;
  m_context.dump_printf("\n     Data (in hex):\n");
  std::uint64_t length = section.get_length();
  if (length == 0) {
    m_context.dump_printf("\n");
    return;
  }
  // One output call per line of 16 bytes: six blanks, " %02x" per byte.
  static const char kHex[] = "0123456789abcdef";
  for (std::uint64_t line = 0; line < length; line += 16) {
    // The size is exact: 6 blanks, 16 times 3 characters, the newline and the terminator make 56.
    // Any change to the bytes per line must change it too. With 20 bytes of data the second line
    // holds 4 and ends early.
    char text[6 + 16 * 3 + 2] = "      ";
    char* out = text + 6;
    for (std::uint64_t i = line; i < length && i < line + 16; ++i) {
      *out++ = ' ';
      *out++ = kHex[data[i] >> 4];
      *out++ = kHex[data[i] & 0xF];
    }
    *out++ = '\n';
    *out = '\0';
    m_context.dump_printf("%s", text);
  }
}

}  // namespace objlister
