// Reads the DWARF debug information (versions 2 to 5) of an ELF file into
// the model: types, the functions of the symbol table with their locals,
// locations, line rows and frames, the types of variables, and the
// compilation units as source files.
#pragma once

#include <elfutils/libdw.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
  DwarfReader(const ElfImage& image, const ElfTables& tables, model::ObjectFile& file);
  ~DwarfReader();
  DwarfReader(const DwarfReader&) = delete;
  DwarfReader& operator=(const DwarfReader&) = delete;

  void read();

 private:
  typedef std::vector<std::pair<std::uint64_t, std::uint64_t>> Ranges;
  struct Row {
    std::uint64_t address;
    int line, column;
    bool statement;
    const char* file;
  };
  // How a function's frame base reads, for DW_OP_fbreg locations.
  struct FrameBase {
    enum Kind { kUnknown, kCfa, kRegister, kRegisterIndirect } kind = kUnknown;
    unsigned int reg = 0;
    std::int64_t offset = 0;
  };

  void check_units() const;
  void read_unit(Dwarf_Die* unit);
  void read_rows(Dwarf_Die* unit);
  void visit(Dwarf_Die* die, model::SourceFile& file);
  void visit_local(Dwarf_Die* scope, model::SourceFile& file);
  void read_function(Dwarf_Die* die, model::SourceFile& file);
  // The symbol of a subprogram with code in `code`, or kNone.
  std::size_t function_symbol(Dwarf_Die* die, const char* name, const Ranges& code) const;
  void read_variable(Dwarf_Die* die);
  // The address or constant an operation pushes (DW_OP_addr, DW_OP_addrx,
  // DW_OP_constNu, ...); false for other operations and for an index that
  // does not read.
  bool operand_value(Dwarf_Attribute* attribute, const Dwarf_Op& op, std::uint64_t& value) const;
  void read_locals(Dwarf_Die* scope, const FrameBase& base, const Ranges* block, bool parameters,
                   model::Function& function);
  std::size_t add_local(Dwarf_Die* die, const FrameBase& base, const Ranges* block);
  std::vector<model::Location> locations(Dwarf_Die* die, const FrameBase& base, const Ranges* block);
  bool list_inside(Dwarf_Attribute* attribute) const;
  // The entries of a location list read from its section's bytes.
  bool raw_location_list(Dwarf_Die* die, Dwarf_Attribute* attribute, std::vector<RawLocationEntry>& entries) const;
  model::Location location(const Dwarf_Op* ops, std::size_t count, const FrameBase& base) const;
  FrameBase frame_base(Dwarf_Die* function) const;
  Ranges ranges(Dwarf_Die* die) const;
  void lines(const Ranges& ranges, model::Function& function) const;

  const ElfImage& m_image;
  const ElfTables& m_tables;
  model::ObjectFile& m_file;
  std::vector<unsigned char> m_relocated;  // the prepared image, when the file needs one
  std::unique_ptr<ElfHandle> m_relocated_elf;
  Elf* m_elf = nullptr;  // the one libdw reads
  Dwarf* m_dwarf = nullptr;
  std::unique_ptr<DwarfTypes> m_types;
  std::unique_ptr<FrameReader> m_frames;
  std::vector<Row> m_rows;  // of the current unit, by address
  int m_depth = 0;
};

}  // namespace elf
}  // namespace objscope
