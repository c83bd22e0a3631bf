/*
 * Finds the command that a line begins with by trying the texts in table order.
 */
#include "Ccommand_script.h"

#include <utility>

Ccommand_script::Ccommand_script(std::string path, std::vector<std::string> commands)
    : m_path(std::move(path)), m_commands(std::move(commands)) {}

std::size_t Ccommand_script::match(const std::string& line) const {
  for (std::size_t i = 0; i < m_commands.size(); ++i) {
    // A line shorter than the command compares unequal, so "dump" does not match "dump all".
    if (line.compare(0, m_commands[i].size(), m_commands[i]) == 0) return i;
  }
  return npos;
}
