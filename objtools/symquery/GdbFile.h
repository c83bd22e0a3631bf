// The symbol file of a symquery run: the reader and what it read.
#pragma once

#include <memory>
#include <string>

#include "SymbolRef.h"
#include "kvx/kvx.h"

namespace kvx {
namespace gdb {

// The reader's file information, null while no file is loaded.
class Object {
 public:
  Ckvx_file_info* file_info() const { return m_file_info; }

 protected:
  Ckvx_file_info* m_file_info = nullptr;
};

class File : public Object {
 public:
  File() = default;
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Replaces the reader and reads `path` with a new one.  False, with the
  // reader's failure text in `message`, when the file cannot be read.
  bool load_symbol_file(const std::string& path, std::string& message);
  // Deletes the reader (and with it everything it read).
  void unload_symbol_file();

  // The reader's types, null without a reader or a read file.
  Ckvx_type_package* type_package() const;

  // A user-defined type or a typedef whose name id equals that of `name`.
  bool find_udt(const std::string& name, kvx_type& type) const;
  bool find_typedef(const std::string& name, kvx_type& type) const;

  // A function, then a non-void variable, then a label named `name`.  False
  // with a message when none is found, or when the one found answers to
  // neither of its names by `name` exactly.
  bool find_symbol_by_name(const std::string& name, kvx_sym& symbol, std::string& message) const;
  SymbolRef find_symbol_ref(const std::string& name, std::string& message) const;

 private:
  struct TypeList;
  bool find_in_type_list(const TypeList& list, const std::string& name, kvx_type& type) const;

  std::string m_path;
  std::unique_ptr<Ckorvex> m_reader;
};

}  // namespace gdb
}  // namespace kvx
