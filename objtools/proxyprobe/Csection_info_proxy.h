// A section or segment of either reader generation behind the 64-bit
// section interface.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "WidthCheck.h"
#include "kvx_proxy.h"

template <class SectionInfo, class Address, class Size>
class Csection_info_proxy : public kvx_proxy::Ckvx_section_info {
  using ReaderLoader = std::remove_pointer_t<decltype(std::declval<SectionInfo&>().get_data_loader())>;

 public:
  class Csection_dataLoader_proxy final : public kvx_proxy::Ckvx_section_info::DataLoader {
   public:
    explicit Csection_dataLoader_proxy(ReaderLoader* loader) : m_loader(loader) {}

    const unsigned char* load(std::uint64_t offset, void* buffer, std::uint64_t size) override {
      // Bytes beyond what the generation can address do not exist; a
      // narrowed request would read other bytes or fill less than asked.
      if (!fits_in<Address>(offset) || !fits_in<Size>(size)) return nullptr;
      return m_loader->load(static_cast<Address>(offset), buffer, static_cast<Size>(size));
    }

   private:
    ReaderLoader* m_loader;  // owned by the reader
  };

  explicit Csection_info_proxy(SectionInfo* section) : m_section(section) {}
  virtual ~Csection_info_proxy() { m_loader.reset(); }

  DataLoader* get_data_loader() override {
    if (!m_loader && m_section) {
      if (ReaderLoader* loader = m_section->get_data_loader())
        m_loader = std::make_shared<Csection_dataLoader_proxy>(loader);
    }
    return m_loader.get();
  }
  std::uint64_t get_length() override { return m_section ? m_section->get_length() : 0; }
  std::uint64_t get_run_address() override { return m_section ? m_section->get_run_address() : 0; }
  std::uint64_t get_load_address() override { return m_section ? m_section->get_load_address() : 0; }
  std::uint64_t get_file_offset() override { return m_section ? m_section->get_file_offset() : 0; }

 private:
  SectionInfo* m_section;  // owned by the reader
  std::shared_ptr<Csection_dataLoader_proxy> m_loader;
};
