// The version-neutral reader interface: one set of classes over both
// generations of the object-file reader.  Every address, value, length and
// offset is unsigned 64-bit; texts are never null.
#pragma once

#include <cstdint>

#include "kvx/kvx_common.h"

namespace kvx_proxy {

class Ckvx_section_info {
 public:
  class DataLoader {
   public:
    // The `size` bytes at `offset`: the given buffer, filled, or a pointer
    // into the reader's own storage; null when the bytes cannot be had.
    virtual const unsigned char* load(std::uint64_t offset, void* buffer, std::uint64_t size) = 0;

   protected:
    ~DataLoader() = default;  // owned by the section adapter
  };

  virtual DataLoader* get_data_loader() = 0;  // null when the section has no bytes
  virtual std::uint64_t get_length() = 0;
  virtual std::uint64_t get_run_address() = 0;
  virtual std::uint64_t get_load_address() = 0;
  virtual std::uint64_t get_file_offset() = 0;

 protected:
  ~Ckvx_section_info() = default;  // owned by the file-information adapter
};

class Ckvx_symbol_lookup {
 public:
  // The symbol of that name (0 when none); the reader writes its index.
  virtual kvx_sym lookup(const char* name, unsigned* index, bool flag) = 0;

 protected:
  ~Ckvx_symbol_lookup() = default;
};

class Ckvx_file_info {
 public:
  virtual unsigned get_num_sections() = 0;
  virtual unsigned get_num_segments() = 0;
  virtual Ckvx_section_info* get_section(unsigned i) = 0;  // null at or beyond the count
  virtual Ckvx_section_info* get_segment(unsigned i) = 0;
  virtual bool is_big_endian() = 0;
  virtual Ckvx_symbol_lookup* get_symbol_lookup() = 0;
  // Index, in address order, of the function closest to the address.
  virtual int find_closest_function(std::uint64_t address) = 0;
  virtual kvx_sym get_symbol_by_address_index(int index) = 0;
  virtual std::uint64_t get_symbol_value(kvx_sym symbol) = 0;
  virtual const char* get_flagged_text(std::uintptr_t value, bool flag, std::uintptr_t value2) = 0;
  virtual const char* get_symbol_name(kvx_sym symbol) = 0;
  virtual const char* get_numbered_text(std::uint32_t number) = 0;

 protected:
  ~Ckvx_file_info() = default;  // owned by the server adapter
};

class Ckorvex {
 public:
  // The adapter of the file read, valid until the next successful read or
  // the adapter's end; null when the file cannot be read.
  virtual Ckvx_file_info* read_object_file(const char* path) = 0;
  virtual int get_kvx_error_msg(const char*& text) = 0;
  // Whether the reader library exports its API version, and the version.
  virtual bool has_api_version() = 0;
  virtual std::uint32_t get_api_version() = 0;
  virtual ~Ckorvex() = default;
};

}  // namespace kvx_proxy

// Makes the adapter over the reader library that is present; never null.
// With a context, the API version found is logged under it.
kvx_proxy::Ckorvex* create_file_server_proxy(const Logging::ILoggerContext* context);
// Deletes an adapter that create_file_server_proxy made; anything else
// (null included) is left alone.
void destroy_file_server_proxy(kvx_proxy::Ckorvex* server);
