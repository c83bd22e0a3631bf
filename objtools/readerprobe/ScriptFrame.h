// The state of one script being read: its lines, and the build-attribute
// cursors that belong to it alone (an included script starts with none and
// leaves the includer's as they were).
#pragma once

#include <string>

#include "LineReader.h"
#include "ReaderLink.h"

namespace readerprobe {

struct ScriptFrame {
  using BuildAttributes = kvx::Ckvx_build_attributes;

  ScriptFrame(std::string script_path, LineReader& script_lines, int nesting)
      : path(std::move(script_path)), lines(script_lines), depth(nesting) {}

  int line_number() const { return lines.line_number(); }

  std::string path;
  LineReader& lines;
  int depth;  // 1 for the script named on the command line

  ReaderLink<BuildAttributes::ABI_attribute_vector> current_attribute_vector;
  ReaderLink<BuildAttributes::ABI_attribute> current_attribute;
  BuildAttributes::ABI_attribute_parameter_info parameter_info;
};

}  // namespace readerprobe
