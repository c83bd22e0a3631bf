// Loading the file: `multiple` repetitions, each with a fresh reader
// configured from the options, reading the file plainly, with status
// messages, or out of an archive.  The reader of the last repetition stays
// in the context for the dump.
#pragma once

#include <stdexcept>

#include "DumpContext.h"

namespace objlister {

// An archive failure, which ends the run with status 1; the text is the
// complete message for standard output.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Loader {
 public:
  Loader(DumpContext& context, char* file_name) : m_context(context), m_file_name(file_name) {}

  // Throws ArchiveError.
  void load_all();

 private:
  kvx::Ckvx_file_info* load_once(kvx::Ckorvex& reader);
  kvx::Ckvx_file_info* load_from_archive(kvx::Ckorvex& reader);
  void touch_lists(kvx::Ckvx_file_info& file);

  DumpContext& m_context;
  char* m_file_name;
};

}  // namespace objlister
