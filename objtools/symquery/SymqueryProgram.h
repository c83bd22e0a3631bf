// symquery's commands and its steps in the command-file driver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CommandFileSteps.h"
#include "GdbFile.h"

class SymqueryProgram : public CommandFileSteps {
 public:
  static std::vector<std::string> commands();

  void set_up() override;
  int run_command(std::size_t command, const std::string& argument, std::string& message) override;
  void tear_down() override;

  // The handlers return kCommandFileOk or kCommandFileCommandFailed.
  int symbol_file(const std::string& path, std::string& message);
  int info_address(const std::string& name, std::string& message);
  int info_symbol(const std::string& argument, std::string& message);
  int ptype(const std::string& name, std::string& message);

 private:
  // Null before set_up() and after tear_down(). The handlers use it without a check, so they may
  // run only between the two.
  std::unique_ptr<kvx::gdb::File> m_file;
};
