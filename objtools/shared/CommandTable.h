// A program's command table: the command texts in match order, each with
// the member function of the program that handles it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "CommandFileSteps.h"

template <class Program>
struct CommandRow {
  const char* text;
  int (Program::*handler)(const std::string& argument, std::string& message);
};

template <class Program, std::size_t N>
std::vector<std::string> command_texts(const CommandRow<Program> (&table)[N]) {
  std::vector<std::string> texts;
  for (const CommandRow<Program>& row : table) texts.emplace_back(row.text);
  return texts;
}

template <class Program, std::size_t N>
int run_table_command(Program& program, const CommandRow<Program> (&table)[N], std::size_t command,
                      const std::string& argument, std::string& message) {
  return (program.*table[command].handler)(argument, message);
}
