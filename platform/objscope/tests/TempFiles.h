// Temporary files for the reader tests, removed with the fixture.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/objscope-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made) m_path = made;
  }
  ~TempDir() {
    if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  std::string write(const std::string& name, const std::string& content) const {
    std::string file = m_path + "/" + name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::string m_path;
};

// The text of a file of the source tree's fixtures directory.
inline std::string fixture_text(const std::string& name) {
  std::ifstream in(std::string(OBJSCOPE_TEST_DIR) + "/fixtures/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
