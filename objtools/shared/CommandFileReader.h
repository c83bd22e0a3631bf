// Reads a command file one line at a time, each line bounded in length.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class CommandFileReader {
 public:
  enum class Outcome { kLine, kTooLong, kEnd };

  // Opens `path` for reading in text mode; see is_open().  A directory
  // counts as a file that cannot be opened.
  CommandFileReader(const std::string& path, std::size_t max_length);

  bool is_open() const { return m_file != nullptr; }

  // kLine: `line` holds the next line as read, its newline included when it
  // had one.  kTooLong: the line held more than max_length characters before
  // its newline; `line` holds the first max_length of them and the rest,
  // through the newline, has been skipped.  kEnd: no character was left.
  Outcome next(std::string& line);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> m_file;
  std::size_t m_max_length;
};
