// An entry with the attributes the reader asks about read in one pass over
// its abbreviation, where a libdw search per attribute (dwarf_attr) walks
// the abbreviation again for each one, and to its end for each one the
// entry lacks.  The answers are those of the checked accessors of
// DwarfDie.h: an attribute that is present but does not read fails the
// read.
#pragma once

#include <dwarf.h>
#include <elfutils/libdw.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace objscope {
namespace elf {
namespace dwarf {

// The attribute by which a definition made outside its scope (a member
// function or static member defined at namespace level) names the
// declaration inside that scope, whose attributes it takes over.
constexpr unsigned int kDeclarationLink = 0x47;

// The attributes kept, each in a slot of its own.
constexpr unsigned int kKeptAttributes[] = {
    DW_AT_location,      DW_AT_name,          DW_AT_byte_size,       DW_AT_bit_offset,
    DW_AT_bit_size,      DW_AT_low_pc,        DW_AT_high_pc,         DW_AT_const_value,
    DW_AT_containing_type, DW_AT_inline,      DW_AT_lower_bound,     DW_AT_prototyped,
    DW_AT_upper_bound,   DW_AT_abstract_origin, DW_AT_accessibility, DW_AT_artificial,
    DW_AT_count,         DW_AT_data_member_location, DW_AT_declaration, DW_AT_encoding,
    DW_AT_external,      DW_AT_frame_base,    kDeclarationLink,      DW_AT_type,
    DW_AT_virtuality,    DW_AT_vtable_elem_location, DW_AT_entry_pc, DW_AT_ranges,
    DW_AT_object_pointer, DW_AT_signature,    DW_AT_data_bit_offset, DW_AT_linkage_name,
    DW_AT_alignment,     DW_AT_MIPS_linkage_name};

constexpr std::size_t kKeptCount = sizeof kKeptAttributes / sizeof kKeptAttributes[0];
static_assert(kKeptCount <= 64, "one bit per kept attribute");

// The slot of an attribute code below this bound is found in a table.
constexpr unsigned int kTableCodes = 0x90;
constexpr unsigned char kNoSlot = 0xFF;

constexpr bool kept_codes_fit() {
  for (std::size_t i = 0; i < kKeptCount; ++i) {
    if (kKeptAttributes[i] >= kTableCodes && kKeptAttributes[i] != DW_AT_MIPS_linkage_name) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (kKeptAttributes[i] == kKeptAttributes[j]) return false;
  }
  return true;
}
static_assert(kept_codes_fit(), "each kept attribute once, in the table but for the MIPS linkage name");

struct SlotTable {
  unsigned char slots[kTableCodes];
  unsigned char mips;
};

constexpr SlotTable slot_table() {
  SlotTable table{};
  for (unsigned char& slot : table.slots) slot = kNoSlot;
  table.mips = kNoSlot;
  for (std::size_t i = 0; i < kKeptCount; ++i) {
    if (kKeptAttributes[i] < kTableCodes) table.slots[kKeptAttributes[i]] = static_cast<unsigned char>(i);
    if (kKeptAttributes[i] == DW_AT_MIPS_linkage_name) table.mips = static_cast<unsigned char>(i);
  }
  return table;
}

inline constexpr SlotTable kSlotTable = slot_table();

class Attributes {
 public:
  // Reads the attributes of `die`; those after one whose form does not
  // read are absent, as for dwarf_attr.
  explicit Attributes(const Dwarf_Die& die);
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;

  Dwarf_Die* die() { return &m_die; }
  int tag() { return dwarf_tag(&m_die); }
  // Whether the entry has the attribute, `code` one of kKeptAttributes (a
  // code not kept is a fault of the caller: std::logic_error).
  bool has(unsigned int code) const { return (m_present >> kept_slot(code) & 1) != 0; }
  // The entry's own attribute; null when absent.
  Dwarf_Attribute* own(unsigned int code) { return has(code) ? &m_slots[slot_of(code)] : nullptr; }
  // The attribute, else that of the entry the entry's abstract origin or
  // declaration link leads to, as dwarf_attr_integrate finds it; copied
  // into `storage`.
  Dwarf_Attribute* integrated(unsigned int code, Dwarf_Attribute& storage);

  // DW_AT_name, followed as dwarf::name follows it when `integrate`.
  const char* name(bool integrate = true);
  // DW_AT_linkage_name (or the older MIPS spelling), else DW_AT_name.
  const char* linkage_name();
  std::optional<std::uint64_t> unsigned_value(unsigned int code);
  std::optional<std::int64_t> signed_value(unsigned int code);
  bool flag(unsigned int code, bool integrate = false);
  bool reference(unsigned int code, Dwarf_Die& target, bool integrate = false);
  std::optional<std::int64_t> member_offset();

 private:
  static int keep(Dwarf_Attribute* attribute, void* self);
  static unsigned char slot_of(unsigned int code) {
    if (code < kTableCodes) return kSlotTable.slots[code];
    return code == DW_AT_MIPS_linkage_name ? kSlotTable.mips : kNoSlot;
  }
  static unsigned char kept_slot(unsigned int code) {
    unsigned char slot = slot_of(code);
    if (slot == kNoSlot) not_kept(code);
    return slot;
  }
  [[noreturn]] static void not_kept(unsigned int code);
  Dwarf_Attribute* get(unsigned int code, Dwarf_Attribute& storage, bool integrate) {
    return integrate ? integrated(code, storage) : own(code);
  }

  // The entry the abstract origin or the declaration link leads to, read
  // when first asked for; null when there is none (or it does not read).
  Attributes* linked();
  // The attribute of this entry, `step` links past the one asked, or of
  // those its links lead to.
  Dwarf_Attribute* integrated_from(unsigned int code, Dwarf_Attribute& storage, int step);

  Dwarf_Die m_die;
  std::uint64_t m_present = 0;
  bool m_linked_read = false;
  std::unique_ptr<Attributes> m_linked;
  Dwarf_Attribute m_slots[kKeptCount];
};

}  // namespace dwarf
}  // namespace elf
}  // namespace objscope
