// The file information of either reader generation behind the 64-bit
// interface, with adapters for its sections, segments and symbol lookup
// made when the file is read.
#pragma once

#include <memory>
#include <vector>

#include "Csection_info_proxy.h"
#include "Csymbol_lookup_proxy.h"
#include "WidthCheck.h"
#include "kvx_proxy.h"

template <class FileInfo, class SectionInfo, class SymbolLookup, class Address, class Size>
class Cfile_info_proxy : public kvx_proxy::Ckvx_file_info {
  using SectionProxy = Csection_info_proxy<SectionInfo, Address, Size>;
  using Sections = std::vector<std::unique_ptr<SectionProxy>>;

 public:
  explicit Cfile_info_proxy(FileInfo* info)
      : m_info(info), m_lookup(std::make_unique<Csymbol_lookup_proxy<SymbolLookup>>(info->get_symbol_lookup())) {
    int sections = info->get_num_sections();
    for (int i = 0; i < sections; ++i) m_sections.push_back(std::make_unique<SectionProxy>(info->get_section(i)));
    int segments = info->get_num_segments();
    for (int i = 0; i < segments; ++i) m_segments.push_back(std::make_unique<SectionProxy>(info->get_segment(i)));
  }

  virtual ~Cfile_info_proxy() {
    release(m_segments);
    release(m_sections);
    m_lookup.reset();
  }

  unsigned get_num_sections() override { return static_cast<unsigned>(m_sections.size()); }
  unsigned get_num_segments() override { return static_cast<unsigned>(m_segments.size()); }
  kvx_proxy::Ckvx_section_info* get_section(unsigned i) override { return at(m_sections, i); }
  kvx_proxy::Ckvx_section_info* get_segment(unsigned i) override { return at(m_segments, i); }
  bool is_big_endian() override { return m_info->is_big_endian(); }
  kvx_proxy::Ckvx_symbol_lookup* get_symbol_lookup() override { return m_lookup.get(); }
  int find_closest_function(std::uint64_t address) override {
    // A file of a generation with narrower addresses holds nothing beyond
    // its largest address, so the function closest to a higher address is
    // the one closest to that largest address.
    if (!fits_in<Address>(address)) address = static_cast<Address>(-1);
    return m_info->find_closest_function(static_cast<Address>(address));
  }
  kvx_sym get_symbol_by_address_index(int index) override { return m_info->get_symbol_by_address_index(index); }
  std::uint64_t get_symbol_value(kvx_sym symbol) override { return m_info->get_sym_value(symbol); }
  const char* get_flagged_text(std::uintptr_t value, bool flag, std::uintptr_t value2) override {
    return text_or_empty(m_info->get_flagged_text(value, flag, value2));
  }
  const char* get_symbol_name(kvx_sym symbol) override {
    return text_or_empty(m_info->get_sym_second_name(symbol));
  }
  const char* get_numbered_text(std::uint32_t number) override {
    return text_or_empty(m_info->get_numbered_text(number));
  }

 private:
  static const char* text_or_empty(const char* text) { return text ? text : ""; }
  static SectionProxy* at(const Sections& list, unsigned i) { return i < list.size() ? list[i].get() : nullptr; }
  static void release(Sections& list) {
    for (std::unique_ptr<SectionProxy>& section : list) section.reset();
    list.clear();
  }

  FileInfo* m_info;  // owned by the reader
  std::unique_ptr<Csymbol_lookup_proxy<SymbolLookup>> m_lookup;
  Sections m_sections;
  Sections m_segments;
};
