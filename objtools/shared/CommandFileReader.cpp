#include "CommandFileReader.h"

#include <sys/stat.h>

CommandFileReader::CommandFileReader(const std::string& path, std::size_t max_length)
    : m_file(std::fopen(path.c_str(), "r")), m_max_length(max_length) {
  // A directory opens but yields no line: reading it would end the run as
  // if an empty command file had succeeded.
  struct stat status;
  if (m_file && ::fstat(::fileno(m_file.get()), &status) == 0 && S_ISDIR(status.st_mode)) m_file.reset();
}

CommandFileReader::Outcome CommandFileReader::next(std::string& line) {
  line.clear();
  std::FILE* file = m_file.get();
  int c;
  while ((c = std::getc(file)) != EOF) {
    if (c == '\n') {
      line.push_back('\n');
      return Outcome::kLine;
    }
    if (line.size() == m_max_length) {
      while (c != EOF && c != '\n') c = std::getc(file);
      return Outcome::kTooLong;
    }
    line.push_back(static_cast<char>(c));
  }
  return line.empty() ? Outcome::kEnd : Outcome::kLine;
}
