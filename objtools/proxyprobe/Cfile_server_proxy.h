// The reader behind the version-neutral interface: it learns the reader
// library's API version once and wraps each file read in the adapters of
// the matching generation.
#pragma once

#include <cstdint>
#include <memory>

#include "kvx/kvx.h"
#include "kvx_proxy.h"

class Cfile_server_proxy : public kvx_proxy::Ckorvex {
 public:
  explicit Cfile_server_proxy(const Logging::ILoggerContext* context);
  ~Cfile_server_proxy() override;
  Cfile_server_proxy(const Cfile_server_proxy&) = delete;
  Cfile_server_proxy& operator=(const Cfile_server_proxy&) = delete;

  // Asks the reader library, opened by its name, for its API version, and
  // logs what it found under `context` (when there is one).
  void find_api_version(const Logging::ILoggerContext* context);

  // A file that cannot be read gives null, also after an earlier file was
  // read; the adapter of that earlier file then stays valid.
  kvx_proxy::Ckvx_file_info* read_object_file(const char* path) override;
  int get_kvx_error_msg(const char*& text) override;
  bool has_api_version() override { return m_found; }
  std::uint32_t get_api_version() override { return m_api_version; }

 private:
  std::uint32_t m_api_version = 0;
  bool m_found = false;
  std::unique_ptr<kvx::Ckorvex> m_reader;
  std::shared_ptr<kvx_proxy::Ckvx_file_info> m_current;
};
