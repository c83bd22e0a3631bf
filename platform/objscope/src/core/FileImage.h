// The bytes of a file as a reader holds them: the file mapped once (private
// and read-only to the reader's code: nothing writes through it), or bytes
// held in memory.  The model's section bytes and texts point into it, so it
// lives as long as the files read from it.  A back end that needs bytes it
// may change (relocated debug information) asks for a private copy of a
// range, which maps the file again where it can, so that only the pages it
// changes take memory of their own.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace objscope {

class FileImage {
 public:
  // Maps the regular file at `path`; on failure null, with the error
  // number (kvx_error_enum) and the reason set.
  static std::shared_ptr<const FileImage> map(const char* path, int& code, std::string& reason);
  // Holds bytes already in memory.
  static std::shared_ptr<const FileImage> hold(std::vector<unsigned char> bytes);

  ~FileImage();
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;

  const unsigned char* data() const { return m_data; }
  std::size_t size() const { return m_size; }
  // Gives back the memory of the mapped pages inside [data, data + size):
  // the bytes stay as they are in the file and are read again when next
  // used.  For after a load, which reads far more of a file (its debug
  // information) than the reader looks at later.
  void release_pages(const unsigned char* data, std::size_t size) const;

 private:
  friend class PrivateCopy;
  FileImage() = default;

  const unsigned char* m_data = nullptr;
  std::size_t m_size = 0;
  void* m_mapping = nullptr;          // the whole file's mapping, when mapped
  std::vector<unsigned char> m_held;  // the bytes, when held
  std::string m_path;                 // of a mapped file, to map it again
  struct stat m_identity {};          // the file as it was mapped
};

// A range of a file image: a whole file, or an archive member inside one.
struct ImageView {
  std::shared_ptr<const FileImage> owner;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

// Writable bytes equal to a view's, private to their owner and ended with
// it: the same file mapped again (copy on write) when the file is still
// the one mapped, else a copy in memory.
class PrivateCopy {
 public:
  explicit PrivateCopy(const ImageView& view);
  ~PrivateCopy();
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;

  unsigned char* data() { return m_data; }
  std::size_t size() const { return m_size; }

 private:
  unsigned char* m_data = nullptr;
  std::size_t m_size = 0;
  void* m_mapping = nullptr;
  std::size_t m_mapped = 0;
  std::vector<unsigned char> m_copy;
};

}  // namespace objscope
