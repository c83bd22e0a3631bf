// The state behind one reader (Ckorvex of either generation): its settings,
// the files it read with the API objects bound over them, and the last
// error.  Everything it hands out lives until the reader is destroyed.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/FileImage.h"
#include "core/LoadedFile.h"

namespace objscope {

struct ReaderSettings {
  bool details = false, d2 = false, headers_only = false;
  bool halcyra_enhancements = false, pass1_enhancements = false;
  std::optional<bool> big_endian;  // for files that do not state their own
  int enhancements_version = 0;
  std::optional<std::pair<int, int>> testing_section_length;  // {1-based section, length}
};

// Load progress as the listener of read_object_file_interactive hears it.
struct ProgressSink {
  std::function<void(int)> percent;
  std::function<void(const char*)> step;
  std::function<void(const char*)> warning;
};

class ReaderCore {
 public:
  ReaderSettings settings;

  // Reads a file; null with the error recorded when it cannot be read.
  LoadedFile* read_path(const char* path, const ProgressSink* progress);
  // Reads an image (a file, or an archive member inside one) named `name`.
  LoadedFile* read_image(const ImageView& image, const std::string& name, const ProgressSink* progress);
  // Binds the API objects of a generation over `file`; they become current.
  BoundObjects* bind(LoadedFile& file, Generation generation);
  BoundObjects* current() const { return m_current; }

  void fail(int code, const std::string& text);
  // A read that fails before it reaches a back end: no current file.
  void reject(int code, const std::string& text);
  // Keeps a text for the reader's life.
  const char* keep_text(const std::string& text);
  int error_code() const { return m_error_code; }
  const char* error_text() const { return m_error_text; }

  const char* back_end_name() const { return m_back_end_name; }
  const char* back_end_version() const { return m_back_end_version; }

 private:
  void clear_error();
  std::unique_ptr<model::ObjectFile> build(const ImageView& image, const std::string& name,
                                           const ProgressSink* progress);
  void apply_settings(model::ObjectFile& file, const std::string& name) const;

  std::vector<std::unique_ptr<LoadedFile>> m_files;
  std::vector<std::unique_ptr<BoundObjects>> m_bound;
  BoundObjects* m_current = nullptr;
  std::deque<std::string> m_texts;  // error texts, stable for the reader's life
  int m_error_code = 0;
  const char* m_error_text = nullptr;
  const char* m_back_end_name = "none";
  const char* m_back_end_version = "0";
};

// The reader's product version text.
constexpr const char* kProductVersion = "objscope 1.0";

// The largest file the reader reads.
constexpr std::size_t kMaxFileSize = 256u << 20;

}  // namespace objscope
