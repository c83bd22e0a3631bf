/*
 * Collects an entry's attributes into fixed slots in one libdw pass, then answers each query from
 * them. A bit mask records which slots are filled. Queries that integrate fall back to the entry
 * reached through the abstract origin or declaration link; that first linked entry is cached,
 * further ones are read anew. Typed getters hand the attribute found to the checked readers.
 */
#include "backends/elf/DwarfAttributes.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "backends/elf/DwarfDie.h"

namespace objscope {
namespace elf {
namespace dwarf {

namespace {

// dwarf_attr_integrate follows this many links past the entry, at most.
constexpr int kMaxLinks = 16;

bool is_unit(int tag) {
  return tag == DW_TAG_compile_unit || tag == DW_TAG_partial_unit || tag == DW_TAG_type_unit ||
         tag == DW_TAG_skeleton_unit;
}

}  // namespace

void Attributes::not_kept(unsigned int code) {
  throw std::logic_error("DWARF attribute " + std::to_string(code) + " is not one the entry reader keeps");
}

Attributes::Attributes(const Dwarf_Die& die) : m_die(die) { dwarf_getattrs(&m_die, keep, this, 0); }

int Attributes::keep(Dwarf_Attribute* attribute, void* self) {
  Attributes& a = *static_cast<Attributes*>(self);
  unsigned char slot = slot_of(attribute->code);
  // The first of two of one kind is the one dwarf_attr finds.
  if (slot != kNoSlot && (a.m_present >> slot & 1) == 0) {
    a.m_slots[slot] = *attribute;
    // A slot holds a meaningful value only once its bit is set, so readers must test the mask
    // first.
    a.m_present |= std::uint64_t(1) << slot;
  }
  return DWARF_CB_OK;
}

Attributes* Attributes::linked() {
  if (!m_linked_read) {
    // Set before the lookup, so a missing or unreadable link is not tried again on later calls.
    m_linked_read = true;
    Dwarf_Attribute* link = own(DW_AT_abstract_origin);
    if (!link) link = own(kDeclarationLink);
    Dwarf_Die target;
    if (link && dwarf_formref_die(link, &target)) m_linked = std::make_unique<Attributes>(target);
  }
  return m_linked.get();
}

Dwarf_Attribute* Attributes::integrated(unsigned int code, Dwarf_Attribute& storage) {
  // This pointer leads into the entry's own slots and leaves storage untouched; it is valid only
  // while this object lives.
  if (Dwarf_Attribute* a = own(code)) return a;
  // A unit's entry may take its attributes from a skeleton unit: libdw
  // knows where that is.
  if (is_unit(tag())) return dwarf_attr_integrate(&m_die, code, &storage);
  Attributes* at = linked();
  return at ? at->integrated_from(code, storage, 1) : nullptr;
}

Dwarf_Attribute* Attributes::integrated_from(unsigned int code, Dwarf_Attribute& storage, int step) {
  if (Dwarf_Attribute* a = own(code)) {
    // The copy is needed because the entry holding the slot may be a local of the calling step,
    // gone before the caller uses the result.
    storage = *a;
    return &storage;
  }
  if (is_unit(tag())) return dwarf_attr_integrate(&m_die, code, &storage);
  // Stops entries that link to each other in a circle. The entry's own slots were already
  // searched, so the sixteenth link's target still counts.
  if (step == kMaxLinks) return nullptr;
  Dwarf_Attribute* link = own(DW_AT_abstract_origin);
  if (!link) link = own(kDeclarationLink);
  Dwarf_Die target;
  if (!link || !dwarf_formref_die(link, &target)) return nullptr;
  Attributes next(target);
  return next.integrated_from(code, storage, step + 1);
}

const char* Attributes::name(bool integrate) {
  Dwarf_Attribute storage;
  return read_name(&m_die, get(DW_AT_name, storage, integrate), "its name does not read");
}

const char* Attributes::linkage_name() {
  // Each spelling is searched through the links before the next is tried, so a linked entry's
  // standard name wins over this entry's MIPS one.
  for (unsigned int code : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
    Dwarf_Attribute storage;
    if (Dwarf_Attribute* a = integrated(code, storage)) return read_name(&m_die, a, "its linkage name does not read");
  }
  return name();
}

std::optional<std::uint64_t> Attributes::unsigned_value(unsigned int code) {
  // Only the entry's own attribute is consulted here, without following links.
  return read_unsigned(&m_die, own(code), code);
}

std::optional<std::int64_t> Attributes::signed_value(unsigned int code) { return read_signed(&m_die, own(code), code); }

bool Attributes::flag(unsigned int code, bool integrate) {
  Dwarf_Attribute storage;
  return read_flag(&m_die, get(code, storage, integrate), code);
}

bool Attributes::reference(unsigned int code, Dwarf_Die& target, bool integrate) {
  Dwarf_Attribute storage;
  return read_reference(&m_die, get(code, storage, integrate), target);
}

std::optional<std::int64_t> Attributes::member_offset() {
  return read_member_offset(&m_die, own(DW_AT_data_member_location));
}

}  // namespace dwarf
}  // namespace elf
}  // namespace objscope
