/*
 * Splits each attribute read into two steps: a lookup that yields a libdw attribute or null, and a
 * `read_` function that decodes it. The entry-based calls do the lookup into a local
 * `Dwarf_Attribute` and hand the result straight on, so a caller that already holds an attribute
 * gets the same answer from the `read_` half alone. Null passes through as "absent", while a
 * failed decode ends in `bad`, which throws. The entry key and the depth guard support walks over
 * many entries.
 */
#include "backends/elf/DwarfDie.h"

#include "backends/elf/ElfImage.h"

namespace objscope {
namespace elf {
namespace dwarf {

namespace {

Dwarf_Attribute* get(Dwarf_Die* die, unsigned int attribute, Dwarf_Attribute& storage, bool integrate) {
  return integrate ? dwarf_attr_integrate(die, attribute, &storage) : dwarf_attr(die, attribute, &storage);
}

}  // namespace

void bad(Dwarf_Die* die, const std::string& what) {
  const char* reason = dwarf_errmsg(-1);
  char where[32];
  // A null entry is reported as offset 0x0.
  std::snprintf(where, sizeof where, "0x%llx", static_cast<unsigned long long>(die ? dwarf_dieoffset(die) : 0));
  malformed(std::string("DWARF entry at ") + where + ": " + what + (reason ? std::string(" (") + reason + ")" : ""));
}

// The text belongs to libdw's data: it is not to be freed, and lasts only as long as the `Dwarf`
// handle it was read from.
const char* read_name(Dwarf_Die* die, Dwarf_Attribute* attribute, const char* what) {
  if (!attribute) return nullptr;
  const char* text = dwarf_formstring(attribute);
  if (!text) bad(die, what);
  return text;
}

std::optional<std::uint64_t> read_unsigned(Dwarf_Die* die, Dwarf_Attribute* a, unsigned int attribute) {
  if (!a) return std::nullopt;
  Dwarf_Word value = 0;
  // Relies on `bad` not returning; otherwise an unreadable attribute would come back as a present
  // 0.
  if (dwarf_formudata(a, &value) != 0) bad(die, "attribute " + std::to_string(attribute) + " does not read");
  return value;
}

std::optional<std::int64_t> read_signed(Dwarf_Die* die, Dwarf_Attribute* a, unsigned int attribute) {
  if (!a) return std::nullopt;
  Dwarf_Sword value = 0;
  if (dwarf_formsdata(a, &value) != 0) bad(die, "attribute " + std::to_string(attribute) + " does not read");
  return value;
}

bool read_flag(Dwarf_Die* die, Dwarf_Attribute* a, unsigned int attribute) {
  bool value = false;
  if (a && dwarf_formflag(a, &value) != 0) bad(die, "flag " + std::to_string(attribute) + " does not read");
  return value;
}

// `target` is meaningful only when the result is true.
bool read_reference(Dwarf_Die* die, Dwarf_Attribute* a, Dwarf_Die& target) {
  if (!a) return false;
  if (!dwarf_formref_die(a, &target)) bad(die, "a reference points outside the debug information");
  return true;
}

std::optional<std::int64_t> read_member_offset(Dwarf_Die* die, Dwarf_Attribute* a) {
  if (!a) return std::nullopt;
  Dwarf_Word value = 0;
  // Block forms skip the constant read and are decoded as expressions. A plain constant 8 returns
  // 8 here; an expression holding only DW_OP_plus_uconst 16 gets past this test and returns 16
  // below.
  if (dwarf_whatform(a) != DW_FORM_exprloc && dwarf_whatform(a) != DW_FORM_block1 && dwarf_formudata(a, &value) == 0)
    return static_cast<std::int64_t>(value);
  Dwarf_Op* ops = nullptr;
  std::size_t count = 0;
  if (dwarf_getlocation(a, &ops, &count) != 0) bad(die, "its member location does not read");
  if (count == 1 && (ops[0].atom == DW_OP_plus_uconst || ops[0].atom == DW_OP_constu))
    return static_cast<std::int64_t>(ops[0].number);
  return std::nullopt;  // a computed offset (a virtual base)
}

const char* name(Dwarf_Die* die, bool integrate) {
  Dwarf_Attribute storage;
  return read_name(die, get(die, DW_AT_name, storage, integrate), "its name does not read");
}

const char* linkage_name(Dwarf_Die* die) {
  // The first spelling present decides: if it does not read, the call throws instead of trying the
  // other spelling or the plain name.
  for (unsigned int attribute : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
    Dwarf_Attribute storage;
    if (Dwarf_Attribute* a = dwarf_attr_integrate(die, attribute, &storage))
      return read_name(die, a, "its linkage name does not read");
  }
  return name(die);
}

// Looks at the entry's own attributes only, without following links to a declaring entry.
std::optional<std::uint64_t> unsigned_value(Dwarf_Die* die, unsigned int attribute) {
  Dwarf_Attribute storage;
  return read_unsigned(die, dwarf_attr(die, attribute, &storage), attribute);
}

std::optional<std::int64_t> signed_value(Dwarf_Die* die, unsigned int attribute) {
  Dwarf_Attribute storage;
  return read_signed(die, dwarf_attr(die, attribute, &storage), attribute);
}

bool flag(Dwarf_Die* die, unsigned int attribute, bool integrate) {
  Dwarf_Attribute storage;
  return read_flag(die, get(die, attribute, storage, integrate), attribute);
}

bool reference(Dwarf_Die* die, unsigned int attribute, Dwarf_Die& target, bool integrate) {
  Dwarf_Attribute storage;
  return read_reference(die, get(die, attribute, storage, integrate), target);
}

std::optional<std::int64_t> member_offset(Dwarf_Die* die) {
  Dwarf_Attribute storage;
  return read_member_offset(die, dwarf_attr(die, DW_AT_data_member_location, &storage));
}

std::uint64_t entry_key(Dwarf_Die* die) {
  std::uint64_t key = dwarf_dieoffset(die);
  Dwarf_Half version = 0;
  std::uint8_t unit_type = 0;
  // Offset 0x2a in a version 4 type unit becomes 0x800000000000002a, distinct from 0x2a in
  // .debug_info. Version 5 keeps type units in .debug_info, so their offsets need no mark.
  if (dwarf_cu_info(die->cu, &version, &unit_type, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
      unit_type == DW_UT_type && version < 5)
    key |= std::uint64_t(1) << 63;
  return key;
}

DepthGuard::DepthGuard(int& depth, Dwarf_Die* die) : m_depth(depth) {
  if (++m_depth > kMaxDepth) {
    // The destructor does not run when a constructor throws, so the count is taken back by hand.
    // At depth 200 the next guard raises it to 201, restores 200 and throws; the outer guards then
    // unwind the rest.
    --m_depth;
    bad(die, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }
}

}  // namespace dwarf
}  // namespace elf
}  // namespace objscope
