/*
 * Provides file bytes through a private mapping or a held vector, and writable copies of ranges of
 * them. FileImage::map records the path and stat data with the mapping, so that PrivateCopy can
 * later reopen the file and check that it is unchanged before mapping it again. When that is not
 * possible, PrivateCopy duplicates the bytes in memory.
 */
#include "core/FileImage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/ReaderCore.h"
#include "kvx/kvx_common.h"

namespace objscope {

namespace {

// An open file descriptor that ends with its owner.
class Descriptor {
 public:
  // Never blocks: a FIFO opens at once (and is refused as no regular file).
  explicit Descriptor(const char* path) : m_fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// Size and modification time are compared as well as the inode, because a file rewritten in place
// keeps its inode.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A private mapping: the reader's writes (and libelf's, which may convert
// headers where they lie) stay in its own pages and never reach the file.
void* map_private(int fd, std::size_t length, off_t offset) {
  // The offset must be a multiple of the page size and the length nonzero; the callers see to
  // both. The mapping outlasts the descriptor.
  void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, offset);
  return at == MAP_FAILED ? nullptr : at;
}

}  // namespace

std::shared_ptr<const FileImage> FileImage::map(const char* path, int& code, std::string& reason) {
  Descriptor fd(path);
  struct stat info;
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
    code = kvx_err_cannot_open;
    reason = std::strerror(errno);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    code = kvx_err_cannot_open;
    reason = "not a regular file";
    return nullptr;
  }
  if (static_cast<unsigned long long>(info.st_size) > kMaxFileSize) {
    code = kvx_err_too_large;
    reason = "file larger than " + std::to_string(kMaxFileSize) + " bytes";
    return nullptr;
  }
  std::shared_ptr<FileImage> image(new FileImage);
  image->m_path = path;
  image->m_identity = info;
  image->m_size = static_cast<std::size_t>(info.st_size);
  // mmap refuses a zero length, so an empty file succeeds with null data and size 0.
  if (image->m_size == 0) return image;
  image->m_mapping = map_private(fd.get(), image->m_size, 0);
  if (!image->m_mapping) {
    code = kvx_err_cannot_open;
    reason = std::strerror(errno);
    return nullptr;
  }
  image->m_data = static_cast<const unsigned char*>(image->m_mapping);
  return image;
}

std::shared_ptr<const FileImage> FileImage::hold(std::vector<unsigned char> bytes) {
  std::shared_ptr<FileImage> image(new FileImage);
  image->m_held = std::move(bytes);
  // The pointer is taken after the move, from the vector that now owns the bytes.
  image->m_data = image->m_held.data();
  image->m_size = image->m_held.size();
  return image;
}

void FileImage::release_pages(const unsigned char* data, std::size_t size) const {
  // Testing size against m_size first keeps the subtraction from wrapping.
  if (!m_mapping || data < m_data || size > m_size || static_cast<std::size_t>(data - m_data) > m_size - size) return;
  std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Rounds inwards so that bytes sharing a page with the range are left alone: with 4096-byte
  // pages, offset 100 and size 10000 release only 4096 to 8192. MADV_DONTNEED also discards
  // changes to private pages, so the image must not have been written to.
  std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (begin < end) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

FileImage::~FileImage() {
  if (m_mapping) ::munmap(m_mapping, m_size);
}

PrivateCopy::PrivateCopy(const ImageView& view) : m_size(view.size) {
  const FileImage& owner = *view.owner;
  if (owner.m_mapping && m_size != 0) {
    Descriptor fd(owner.m_path.c_str());
    struct stat info;
    if (fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && same_file(info, owner.m_identity)) {
      std::size_t offset = static_cast<std::size_t>(view.data - owner.m_data);
      std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
      // The mapping has to start on a page boundary: with 4096-byte pages, offset 5000 maps from
      // 4096, and m_data points 904 bytes in.
      std::size_t start = offset - offset % page;
      m_mapped = offset - start + m_size;
      m_mapping = map_private(fd.get(), m_mapped, static_cast<off_t>(start));
      if (m_mapping) {
        m_data = static_cast<unsigned char*>(m_mapping) + (offset - start);
        return;
      }
    }
  }
  // The file changed since it was mapped, or the bytes are not a file's.
  m_copy.assign(view.data, view.data + view.size);
  // Also reached when reopening or mapping fails and when the view is empty.
  m_data = m_copy.data();
}

PrivateCopy::~PrivateCopy() {
  // Unmaps m_mapped bytes, which include the lead-in before the view, not m_size.
  if (m_mapping) ::munmap(m_mapping, m_mapped);
}

}  // namespace objscope
