// A command file and the table of commands that its lines may begin with.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Ccommand_script {
 public:
  Ccommand_script(std::string path, std::vector<std::string> commands);

  const std::string& path() const { return m_path; }
  const std::vector<std::string>& commands() const { return m_commands; }

  // The position of the first command whose text the line begins with
  // (bytes compared exactly, a trailing blank of the command included), or
  // npos when none does.
  std::size_t match(const std::string& line) const;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  std::string m_path;
  std::vector<std::string> m_commands;
};
