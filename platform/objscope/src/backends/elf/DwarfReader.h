// Reads the DWARF debug information (versions 2 to 5) of an ELF file into
// the model: types, the functions of the symbol table with their locals,
// locations, line rows and frames, the types of variables, and the
// compilation units as source files.
#pragma once

#include <elfutils/libdw.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backends/elf/DebugRelocator.h"
#include "backends/elf/DwarfAttributes.h"
#include "backends/elf/DwarfTypes.h"
#include "backends/elf/ElfImage.h"
#include "backends/elf/ElfTables.h"
#include "backends/elf/FrameReader.h"
#include "backends/elf/RawLocationList.h"
#include "model/ObjectModel.h"

namespace objscope {
namespace elf {

class DwarfReader {
 public:
  // `view` holds the bytes `image` was opened on.
  DwarfReader(const ElfImage& image, const ImageView& view, const ElfTables& tables, model::ObjectFile& file);
  ~DwarfReader();
  DwarfReader(const DwarfReader&) = delete;
  DwarfReader& operator=(const DwarfReader&) = delete;

  void read();

 private:
  typedef std::vector<std::pair<std::uint64_t, std::uint64_t>> Ranges;
  // How a function's frame base reads, for DW_OP_fbreg locations.
  struct FrameBase {
    enum Kind { kUnknown, kCfa, kRegister, kRegisterIndirect } kind = kUnknown;
    unsigned int reg = 0;
    std::int64_t offset = 0;
  };

  void check_units() const;
  // Ends the libdw handles (and the call-frame reader over them).
  void end_libdw();
  void read_unit(Dwarf_Die* unit);
  // Gives back the memory of the file's pages after each 128 KiB of entries.
  void release_now_and_then(Dwarf_Die* read);
  void read_rows(Dwarf_Die* unit);
  void visit(Dwarf_Die* die, model::SourceFile& file);
  // `children`, when given, are those of `scope` (of `die`).
  void visit_local(Dwarf_Die* scope, model::SourceFile& file, dwarf::ChildList* children = nullptr);
  void read_function(Dwarf_Die* die, model::SourceFile& file, dwarf::ChildList& children);
  // The symbol of a subprogram with code in `code`, or kNone.
  std::size_t function_symbol(dwarf::Attributes& entry, const char* name, const Ranges& code) const;
  // Gives the other function symbols at a described function's address
  // (names of its code that no DWARF entry holds) that function's details,
  // type and source name, and lists them in its compilation unit.
  void describe_aliases();
  void read_variable(Dwarf_Die* die);
  // The address or constant an operation pushes (DW_OP_addr, DW_OP_addrx,
  // DW_OP_constNu, ...); false for other operations and for an index that
  // does not read.
  bool operand_value(Dwarf_Attribute* attribute, const Dwarf_Op& op, std::uint64_t& value) const;
  // Appends the locals of `scope` to the file's local lists.
  void read_locals(Dwarf_Die* scope, const FrameBase& base, const Ranges* block, bool parameters,
                   dwarf::ChildList* children = nullptr);
  std::size_t add_local(dwarf::Attributes& entry, const FrameBase& base, const Ranges* block);
  // The locations of a variable, into `out` (emptied first).
  void locations(dwarf::Attributes& entry, const FrameBase& base, const Ranges* block, std::vector<model::Location>& out);
  bool list_inside(Dwarf_Attribute* attribute) const;
  // The entries of a location list read from its section's bytes.
  bool raw_location_list(Dwarf_Die* die, Dwarf_Attribute* attribute, std::vector<RawLocationEntry>& entries) const;
  model::Location location(const Dwarf_Op* ops, std::size_t count, const FrameBase& base) const;
  FrameBase frame_base(dwarf::Attributes& function) const;
  Ranges ranges(Dwarf_Die* die) const;
  void lines(const Ranges& ranges, model::Function& function);
  // The line_files index of a file name libdw gives for a row.
  std::uint32_t line_file(const char* path);

  const ElfImage& m_image;
  const ElfTables& m_tables;
  model::ObjectFile& m_file;
  const ImageView& m_view;
  std::unique_ptr<DebugImage> m_debug;  // the prepared image, when the file needs one
  Elf* m_elf = nullptr;  // the one libdw reads
  Dwarf* m_dwarf = nullptr;
  // A second libdw handle that reads the line tables only.  libdw keeps
  // every line table it read until its handle ends, so this one ends (and
  // a new one begins) whenever it holds many rows.
  Dwarf* m_line_dwarf = nullptr;
  std::size_t m_line_rows_held = 0;
  std::unique_ptr<DwarfTypes> m_types;
  std::unique_ptr<FrameReader> m_frames;
  model::Run m_rows;  // the current unit's rows in the file's line_rows, by address
  std::unordered_map<const char*, std::uint32_t> m_unit_files;  // libdw's file names -> line_files
  std::unordered_map<const char*, std::uint32_t> m_line_files;  // pooled base names -> line_files
  std::vector<model::Location> m_where;  // the locations of the local being read
  // Each function read: its symbol, its details (index into functions),
  // its compilation unit (index into files) and whether its entry has a
  // source name (the symbol's second name, or its own name where the two
  // agree).
  struct Described {
    std::size_t symbol;
    std::size_t function;
    std::size_t unit;
    bool named;
  };
  std::vector<Described> m_described;
  std::vector<Dwarf_Die> m_children;  // the stack of the child lists being walked
  int m_depth = 0;
  Dwarf_Off m_released_at = 0;  // the entry after which the file's pages were last given back
};

}  // namespace elf
}  // namespace objscope
