/*
 * Builds a temporary folder, fills it with copies of the fixed files and makes it the current
 * directory for as long as the object lives. The constructor and restore() share fill(), while
 * restore() and the destructor share empty(). The current directory belongs to the whole process,
 * so relative paths everywhere depend on this object.
 */
#include "ScratchFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <ftw.h>

namespace {

std::runtime_error failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

int remove_entry(const char* path, const struct stat*, int, struct FTW* at) {
  // Everything below the folder, not the folder itself.
  return at->level == 0 ? 0 : std::remove(path);
}

// Makes the folders that `name` (relative to `base`) lies in.
void make_folders(const std::string& base, const std::string& name) {
  // Makes one folder per slash, outermost first: "a/b/c" gives a, then a/b. One that exists is
  // fine, since several files may share it.
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    std::string folder = base + "/" + name.substr(0, slash);
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) throw failure("cannot make " + folder);
  }
}

}  // namespace

ScratchFolder::ScratchFolder(const Files& files) : m_files(files) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz-scratch-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) throw failure("cannot make " + pattern);
  // Absolute, so that it still names the folder once it is the current one.
  char* absolute = ::realpath(name.data(), nullptr);
  if (!absolute) throw failure("cannot resolve " + std::string(name.data()));
  m_path = absolute;
  std::free(absolute);
  fill();
  if (::chdir(m_path.c_str()) != 0) throw failure("cannot change into " + m_path);
}

ScratchFolder::~ScratchFolder() {
  // Leaves the folder before deleting it; if that fails, nothing is removed.
  if (::chdir("/") == 0) {
    empty();
    ::rmdir(m_path.c_str());
  }
}

void ScratchFolder::fill() const {
  for (const auto& file : m_files) {
    make_folders(m_path, file.first);
    std::ifstream in(file.second, std::ios::binary);
    std::ofstream out(m_path + "/" + file.first, std::ios::binary);
    if (!in || !(out << in.rdbuf())) throw failure("cannot copy " + file.second);
  }
}

// FTW_DEPTH visits contents before their folder, which must be empty to be removed. FTW_PHYS keeps
// the walk from following symbolic links out of the folder.
void ScratchFolder::empty() const {
  ::nftw(m_path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void ScratchFolder::write(const std::string& name, const std::uint8_t* data, std::size_t size) const {
  std::ofstream out(m_path + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw failure("cannot write " + name);
}

void ScratchFolder::restore() const {
  empty();
  fill();
}

bool stays_inside(const std::string& path) {
  if (!path.empty() && path[0] == '/') return false;
  // Stricter than a check by path part: a name such as "a..b" is refused too.
  return path.find("..") == std::string::npos;
}
