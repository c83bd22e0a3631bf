/*
 * Decodes DWARF location lists and single-operation expressions straight from section bytes. All
 * reads go through Cursor, which checks the room left and remembers a failure, so the functions
 * above it can read several numbers and test once. read_raw_location_list walks the entries, keeps
 * the current base address, and hands the bytes of each expression to operations. An expression
 * that cannot be read leaves its entry with no operations, while a list that runs out of bytes
 * makes the whole call fail.
 */
#include "backends/elf/RawLocationList.h"

#include <dwarf.h>

namespace objscope {
namespace elf {

namespace {

// Reads numbers from [at, end); every read checks the room first.
class Cursor {
 public:
  Cursor(const unsigned char* at, const unsigned char* end, bool big_endian)
      : m_at(at), m_end(end), m_big_endian(big_endian) {}

  // After the first read without enough room this stays false, and later reads give 0 without
  // moving.
  bool ok() const { return m_ok; }
  bool at_end() const { return m_at >= m_end; }
  const unsigned char* position() const { return m_at; }

  std::uint64_t fixed(unsigned int bytes) {
    if (!room(bytes)) return 0;
    std::uint64_t value = 0;
    // Byte i lands at bit 8 * i, picked from the far end for big-endian data: the bytes 12 34 give
    // 0x1234 there and 0x3412 in little-endian order.
    for (unsigned int i = 0; i < bytes; ++i)
      value |= static_cast<std::uint64_t>(m_at[m_big_endian ? bytes - 1 - i : i]) << (8 * i);
    m_at += bytes;
    return value;
  }

  std::uint64_t uleb() {
    std::uint64_t value = 0;
    for (unsigned int shift = 0;; shift += 7) {
      if (!room(1)) return 0;
      unsigned char byte = *m_at++;
      // Bits beyond the 64th are dropped, but their bytes are still consumed, so the cursor ends
      // behind the number.
      if (shift < 64) value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) return value;
    }
  }

  std::int64_t sleb() {
    std::uint64_t value = 0;
    unsigned int shift = 0;
    unsigned char byte = 0;
    do {
      if (!room(1)) return 0;
      byte = *m_at++;
      if (shift < 64) value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      shift += 7;
    } while (byte & 0x80);
    // Bit 6 of the last byte is the sign: the single byte 0x78 gives 120 with shift 7, and filling
    // the bits above makes it -8.
    if (shift < 64 && (byte & 0x40)) value |= ~std::uint64_t{0} << shift;
    return static_cast<std::int64_t>(value);
  }

  void skip(std::uint64_t bytes) {
    if (room(bytes)) m_at += bytes;
  }

 private:
  bool room(std::uint64_t bytes) {
    // Comparing with the bytes left, before moving, keeps a huge length from carrying the pointer
    // past the end.
    if (!m_ok || static_cast<std::uint64_t>(m_end - m_at) < bytes) m_ok = false;
    return m_ok;
  }

  const unsigned char* m_at;
  const unsigned char* m_end;
  bool m_big_endian;
  bool m_ok = true;
};

// The operations of one expression the location reader understands; any
// other operation makes the whole expression one it does not read.
std::vector<Dwarf_Op> operations(const unsigned char* at, std::uint64_t length, const RawListFormat& format) {
  std::vector<Dwarf_Op> out;
  Cursor in(at, at + length, format.big_endian);
  while (!in.at_end() && in.ok()) {
    Dwarf_Op op{};
    op.atom = *in.position();
    in.skip(1);
    if (op.atom == DW_OP_GNU_uninit) continue;  // a mark, not a place
    if (op.atom == DW_OP_addr) {
      op.number = in.fixed(format.address_size);
    } else if ((op.atom >= DW_OP_breg0 && op.atom <= DW_OP_breg31) || op.atom == DW_OP_fbreg) {
      op.number = static_cast<Dwarf_Word>(in.sleb());
    } else if (op.atom == DW_OP_regx) {
      op.number = in.uleb();
    } else if (op.atom == DW_OP_bregx) {
      op.number = in.uleb();
      op.number2 = static_cast<Dwarf_Word>(in.sleb());
    } else if (op.atom == DW_OP_piece) {
      op.number = in.uleb();
    } else if (!(op.atom >= DW_OP_reg0 && op.atom <= DW_OP_reg31) && op.atom != DW_OP_call_frame_cfa &&
               op.atom != DW_OP_stack_value) {
      // The length of an unknown operation's operands is not known either, so nothing after it
      // could be read.
      return {};
    }
    out.push_back(op);
  }
  return in.ok() ? out : std::vector<Dwarf_Op>{};
}

// The most bytes of an operand read here: numbers of up to 63 bits, which
// every reader of the encoding reads alike.
constexpr std::size_t kMaxOperandBytes = 9;

}  // namespace

bool read_simple_operation(const unsigned char* bytes, std::size_t size, Dwarf_Op& op) {
  if (size == 0) return false;
  unsigned int atom = bytes[0];
  bool operand = (atom >= DW_OP_breg0 && atom <= DW_OP_breg31) || atom == DW_OP_fbreg;
  if (!operand) {
    if (size != 1 || (atom != DW_OP_call_frame_cfa && !(atom >= DW_OP_reg0 && atom <= DW_OP_reg31))) return false;
    op = Dwarf_Op{};
    op.atom = static_cast<std::uint8_t>(atom);
    return true;
  }
  // The operand fills the rest of the expression, ending in its last byte.
  if (size < 2 || size - 1 > kMaxOperandBytes || (bytes[size - 1] & 0x80) != 0) return false;
  // A byte without the continuation bit before the last one would end the number early and leave
  // further operations behind it.
  for (std::size_t i = 1; i + 1 < size; ++i)
    if ((bytes[i] & 0x80) == 0) return false;
  Cursor in(bytes + 1, bytes + size, false);
  op = Dwarf_Op{};
  op.atom = static_cast<std::uint8_t>(atom);
  op.number = static_cast<Dwarf_Word>(in.sleb());
  return in.ok() && in.at_end();
}

bool read_raw_location_list(const unsigned char* bytes, std::size_t size, std::uint64_t offset,
                            const RawListFormat& format, std::size_t limit, std::vector<RawLocationEntry>& out) {
  if (offset >= size || (format.address_size != 4 && format.address_size != 8)) return false;
  Cursor in(bytes + offset, bytes + size, format.big_endian);
  std::uint64_t base = format.base;
  // Before version 5, a begin value of all ones in the address size marks an entry that sets a new
  // base instead of a range.
  std::uint64_t largest = format.address_size == 8 ? ~std::uint64_t{0} : 0xFFFFFFFFu;
  // The skip comes first: it proves that the expression lies inside the section before operations
  // reads it, and leaves the cursor at the next entry.
  auto expression = [&](RawLocationEntry& entry, std::uint64_t length) {
    const unsigned char* start = in.position();
    in.skip(length);
    if (in.ok()) entry.operations = operations(start, length, format);
  };
  // Entries already in `out` count towards the limit, and reaching it is a success.
  while (out.size() < limit) {
    RawLocationEntry entry;
    if (format.version < 5) {
      std::uint64_t begin = in.fixed(format.address_size), end = in.fixed(format.address_size);
      if (!in.ok()) return false;
      // The end marker is a pair of zeros as stored, so it is tested before the base is added.
      if (begin == 0 && end == 0) return true;
      if (begin == largest) {
        base = end;
        continue;
      }
      entry.low = base + begin;
      entry.high = base + end;
      expression(entry, in.fixed(2));
    } else {
      std::uint64_t kind = in.fixed(1);
      if (!in.ok()) return false;
      switch (kind) {
        case DW_LLE_end_of_list:
          return true;
        case DW_LLE_offset_pair: {
          std::uint64_t begin = in.uleb(), end = in.uleb();
          entry.low = base + begin;
          entry.high = base + end;
          expression(entry, in.uleb());
          break;
        }
        case DW_LLE_default_location:
          entry.bounded = false;
          expression(entry, in.uleb());
          break;
        case DW_LLE_base_address:
          base = in.fixed(format.address_size);
          continue;
        case DW_LLE_start_end:
          entry.low = in.fixed(format.address_size);
          entry.high = in.fixed(format.address_size);
          expression(entry, in.uleb());
          break;
        case DW_LLE_start_length: {
          entry.low = in.fixed(format.address_size);
          std::uint64_t length = in.uleb();
          entry.high = entry.low + length;
          expression(entry, in.uleb());
          break;
        }
        // The entries gathered so far are kept and count as a complete result.
        default:
          return true;  // indexes into .debug_addr, or a kind of a later version
      }
    }
    if (!in.ok()) return false;
    // Empty ranges are dropped: offsets 8 and 8 cover no address. A default location has no range,
    // so it passes through the second test.
    if (entry.high > entry.low || !entry.bounded) out.push_back(std::move(entry));
  }
  return true;
}

}  // namespace elf
}  // namespace objscope
