// proxyprobe's commands and its steps in the command-file driver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CommandFileSteps.h"
#include "kvx_proxy.h"

// Holds the state that lasts from one command to the next. set_up has to come before the first
// command, because symbol_file uses the server without a check.
class ProxyprobeProgram : public CommandFileSteps {
 public:
  static std::vector<std::string> commands();

  void before_open() override;
  void set_up() override;
  void before_command(std::size_t command) override;
  int run_command(std::size_t command, const std::string& argument, std::string& message) override;
  void tear_down() override;

  int symbol_file(const std::string& path, std::string& message);
  int dump(const std::string& argument, std::string& message);
  int closest_function(const std::string& address, std::string& message);
  int lookup_global(const std::string& name, std::string& message);
  int trace(const std::string& argument, std::string& message);

 private:
  // Sends the server back to the function paired with its factory instead of a plain delete.
  struct ServerDeleter {
    void operator()(kvx_proxy::Ckorvex* server) const { destroy_file_server_proxy(server); }
  };

  bool needs_file(std::string& message) const;

  std::unique_ptr<kvx_proxy::Ckorvex, ServerDeleter> m_server;
  // Borrowed from m_server; null until symbol_file succeeds and again after tear_down.
  kvx_proxy::Ckvx_file_info* m_file = nullptr;
};
