// I and B: including a further script, copying script lines to a file.
#include <cstdio>
#include <memory>
#include <string>

#include "CommandContext.h"
#include "Commands.h"
#include "Interpreter.h"

namespace readerprobe {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OutputFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// An empty path is a script that cannot be opened, like any other.
void include_command(CommandContext& context) {
  context.interpreter.process_command_file(std::string(context.line.word(2)));
}

void copy_lines_command(CommandContext& context) {
  const ScriptLine& line = context.line;
  auto code = line.decimal(2);
  if (!code || as_c_int(code->value) != 1) return;

  // The file name follows the code after any blanks.
  std::size_t name_column = code->end;
  while (line.at(name_column) == ' ') ++name_column;
  OutputFile out;
  if (auto name = context.word(name_column, "file name")) {
    out.reset(std::fopen(name->c_str(), "w"));
    if (!out) context.failf("Error: could not write file %s\n", name->c_str());
  }
  // The lines up to "." are consumed whether or not the file opened.
  std::string text;
  while (context.next_block_line(text)) {
    if (out) std::fprintf(out.get(), "%s\n", text.c_str());
  }
  if (out) std::fflush(out.get());
}

}  // namespace readerprobe
