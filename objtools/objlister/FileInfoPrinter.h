// Generic file information and the section list: the dump sequence itself,
// reader versions, compiler, endianness, processor, sections with paging,
// overlays, relocations, flags and data.
#pragma once

#include "DumpContext.h"

namespace objlister {

class SymbolPrinter;
class TypePrinter;

class FileInfoPrinter {
 public:
  FileInfoPrinter(DumpContext& context, SymbolPrinter& symbols, TypePrinter& types)
      : m_context(context), m_symbols(symbols), m_types(types) {}

  void dump_generic_information();
  void dump_sections();

 private:
  void dump_file_header();
  void dump_section(kvx::Ckvx_section_info& section, int index);
  void dump_overlay_info(kvx::Ckvx_section_info& section);
  void dump_page_actions(int page, const char* page_kind, const char* overlay_format);
  void dump_relocation(kvx::Ckvx_relocation_entry& entry, int number, int compiler_id);
  void dump_section_flags(std::uint64_t flags);
  void dump_section_data(kvx::Ckvx_section_info& section);

  DumpContext& m_context;
  SymbolPrinter& m_symbols;
  TypePrinter& m_types;
};

}  // namespace objlister
