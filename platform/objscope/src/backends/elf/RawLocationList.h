// Location lists read from the bytes of .debug_loc (DWARF 2 to 4) and
// .debug_loclists (DWARF 5), for the lists that libdw gives up on at an
// entry whose expression holds an operation it does not know (GCC's
// DW_OP_GNU_uninit, which marks a value as not yet set): every entry is
// kept, and the marker dropped.  Entries that name addresses by an index
// into .debug_addr end the list here (GCC does not write them).
#pragma once

#include <elfutils/libdw.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace objscope {
namespace elf {

struct RawLocationEntry {
  bool bounded = true;               // false: the list's default location
  std::uint64_t low = 0, high = 0;
  std::vector<Dwarf_Op> operations;  // empty: an expression the reader does not read
};

struct RawListFormat {
  int version;                  // of the unit
  unsigned int address_size;    // 4 or 8
  bool big_endian;
  std::uint64_t base;           // the unit's base address
};

// The entries of the list at `offset` of `bytes` (`size` of them), at most
// `limit` of them; false when the list runs past the section's end.
bool read_raw_location_list(const unsigned char* bytes, std::size_t size, std::uint64_t offset,
                            const RawListFormat& format, std::size_t limit, std::vector<RawLocationEntry>& out);

// The operation of an expression that is one DW_OP_call_frame_cfa,
// DW_OP_regN, DW_OP_bregN or DW_OP_fbreg alone (the frame bases and locals
// of unoptimised code), its operand a number of at most nine bytes; false
// for any other expression, which libdw reads.  Read here, such an
// expression does not go through libdw's cache of expressions, which a
// lookup and an entry per expression make costly.
bool read_simple_operation(const unsigned char* bytes, std::size_t size, Dwarf_Op& op);

}  // namespace elf
}  // namespace objscope
