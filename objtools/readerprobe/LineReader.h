// Reads a check script line by line into a bounded buffer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace readerprobe {

class LineReader {
 public:
  // A line holds at most this many characters (the 1024-byte buffer less
  // its string end).
  static constexpr std::size_t kMaxLine = 1023;

  enum class Result { line, too_long, end };

  // Null when the path cannot be opened for reading (or names a directory).
  static std::unique_ptr<LineReader> open(const std::string& path);
  // Reads from a stream the caller keeps open (tests).
  explicit LineReader(std::FILE* borrowed);

  // The next line without its line end, counted.  A line that fills the
  // buffer is read as it would be in 1023-character pieces: when only its
  // line end is left over, that line end is the next, empty, line.  When
  // more is left, the line is counted, consumed up to its newline and
  // reported as too_long with `line` left empty: it is never split into
  // two commands.
  Result next(std::string& line);

  // Lines counted so far (the number of the line last read).
  int line_number() const { return line_number_; }

  // Cuts the line end: a carriage return in the second-last place ends the
  // line there; otherwise a final newline is removed.
  static void strip_line_end(std::string& line);

 private:
  struct Closer {
    void operator()(std::FILE* file) const;
  };
  LineReader(std::FILE* file, bool owned);

  std::unique_ptr<std::FILE, Closer> owned_;
  std::FILE* file_;
  int line_number_ = 0;
  bool line_end_left_ = false;  // the line end of a line that filled the buffer
};

}  // namespace readerprobe
