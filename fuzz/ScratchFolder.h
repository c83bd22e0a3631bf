// A folder of a fuzz target's own, made the current directory, that holds
// the fixed files the target reads under short names, and where the target
// writes the files it makes from its input.  Paths that come from the input
// are kept inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ScratchFolder {
 public:
  // (short name, path): a name may hold folders of its own ("fixtures/a"),
  // which are made.
  using Files = std::vector<std::pair<std::string, std::string>>;

  // Makes the folder under $TMPDIR (else /tmp), copies each file into it and
  // changes into it.  Throws std::runtime_error.
  explicit ScratchFolder(const Files& files);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Writes `size` bytes as the file `name` of the folder.
  void write(const std::string& name, const std::uint8_t* data, std::size_t size) const;

  // Empties the folder and copies the fixed files again, for a target whose
  // input may write files (also over the fixed ones): each input then starts
  // from the same folder.
  void restore() const;

 private:
  void fill() const;
  void empty() const;

  Files m_files;
  std::string m_path;
};

// Whether a path taken from the input names something inside the current
// folder: relative and without a ".." part.  Inputs that name anything else
// are not run, so that a target never reads the machine's other files (nor
// waits on a device).
bool stays_inside(const std::string& path);
