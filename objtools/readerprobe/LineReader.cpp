#include "LineReader.h"

#include <sys/stat.h>

#include <cstring>

namespace readerprobe {

void LineReader::Closer::operator()(std::FILE* file) const {
  std::fclose(file);
}

LineReader::LineReader(std::FILE* file, bool owned) : owned_(owned ? file : nullptr), file_(file) {}

LineReader::LineReader(std::FILE* borrowed) : LineReader(borrowed, false) {}

std::unique_ptr<LineReader> LineReader::open(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return nullptr;
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return std::unique_ptr<LineReader>(new LineReader(file, true));
}

void LineReader::strip_line_end(std::string& line) {
  const std::size_t n = line.size();
  if (n >= 2 && line[n - 2] == '\r')
    line.resize(n - 2);
  else if (n >= 1 && line[n - 1] == '\n')
    line.resize(n - 1);
}

LineReader::Result LineReader::next(std::string& line) {
  line.clear();
  if (line_end_left_) {
    line_end_left_ = false;
    ++line_number_;
    return Result::line;
  }
  char buffer[kMaxLine + 1];
  std::size_t n = 0;
  int c = EOF;
  while (n < kMaxLine) {
    c = std::getc(file_);
    if (c == EOF) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0) return Result::end;
  if (n == kMaxLine && c != '\n') {
    // The buffer is full: the end of the file, or a line end ("\n" or
    // "\r\n") that makes a line of its own, may follow; anything else makes
    // the line too long.
    c = std::getc(file_);
    if (c == '\r') {
      c = std::getc(file_);
      if (c != '\n') c = '\r';
    }
    if (c == '\n') {
      line_end_left_ = true;
    } else if (c != EOF) {
      while (c != '\n' && c != EOF) c = std::getc(file_);
      ++line_number_;
      return Result::too_long;
    }
  }
  // The text ends at its first string end, as a C string would.
  line.assign(buffer, strnlen(buffer, n));
  strip_line_end(line);
  ++line_number_;
  return Result::line;
}

}  // namespace readerprobe
