// Fills the model from the ELF tables: the file header, sections (the null
// section left out, so section n of the model is ELF section n), segments,
// relocations, the symbol table in table order, source files from the
// STT_FILE symbols and the ARM build attributes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backends/elf/ElfImage.h"
#include "model/ObjectModel.h"

namespace objscope {
namespace elf {

class ElfTables {
 public:
  ElfTables(const ElfImage& image, model::ObjectFile& file) : m_image(image), m_file(file) {}
  // Sections and segments point at their bytes in the image, symbols at
  // their names in its string tables.
  void read();

  // What a DWARF entry may describe: code, data at an address, or a
  // thread-local variable at an offset in its thread's block.
  enum class Storage { kCode, kData, kThreadLocal };
  // The symbol that a DWARF entry of that storage at `address` (code: the
  // Thumb bit cleared; thread-local: the offset) describes, or kNone: the
  // one named `name` there; else, as GCC names the clones of a function
  // (f.constprop.0, f.isra.0, f.part.0) and C++ names functions and
  // variables of internal linkage (_ZL..., or none at all in an anonymous
  // namespace) by names that no DWARF attribute holds, the first of those
  // there whose name is `name` followed by "."; else the first function
  // there (function symbols at one address name one piece of code), or the
  // only variable there.  A part that GCC split off a function (f.cold) is
  // never taken for the function but by its own name.  With `exact`, only
  // the one named `name`.
  std::size_t match_symbol(Storage storage, std::string_view name, std::uint64_t address, bool exact) const;
  // The other function symbols at the address of function `symbol`, in its
  // section, in table order: names of the same code (GCC's complete-object
  // constructors and destructors beside the base-object ones, f.localalias,
  // functions whose identical code was folded into one).  Indirect
  // functions (STT_GNU_IFUNC) are left out: they stand for the function
  // their resolver picks, not for the resolver's code.
  std::vector<std::size_t> aliases_of(std::size_t symbol) const;
  // The frame-pointer register of the machine (DWARF number), -1 when it
  // has none the reader knows.
  int frame_pointer_register(bool thumb) const;
  // How many DWARF registers the machine has (register saves look at these).
  int register_count() const;

 private:
  void read_header();
  void read_sections();
  void read_segments();
  void read_relocations();
  void read_symbols();
  void read_symbol_files();
  void read_attributes();
  void read_register_mappings();
  // The checked name at `offset` of string table `strings`, for symbol
  // `symbol` (in failure texts).
  const char* symbol_name(std::size_t strings, GElf_Word offset, std::size_t symbol) const;
  // For each entry of symbol table `table`: the 1-based global position of
  // the same symbol in the global list, 0 when it has none.
  const std::vector<int>& global_positions(std::size_t table);

  struct Place {
    Storage storage;
    std::uint64_t address;
    std::size_t symbol;
    bool indirect = false;  // an STT_GNU_IFUNC symbol
    bool operator<(const Place& other) const {
      return storage != other.storage ? storage < other.storage : address < other.address;
    }
  };

  const ElfImage& m_image;
  model::ObjectFile& m_file;
  std::vector<Place> m_places;  // defined functions and variables, by storage and address
  std::size_t m_symbol_table = 0;  // the ELF section the global list is read from
  std::unordered_multimap<std::string_view, std::size_t> m_by_base_name;  // global positions
  std::unordered_map<std::size_t, std::vector<int>> m_positions;     // per other symbol table
};

}  // namespace elf
}  // namespace objscope
