#include "backends/elf/DwarfTypes.h"

#include <algorithm>
#include <cstring>

#include "core/TypeCatalog.h"
#include "kvx/kvx_common.h"

namespace objscope {
namespace elf {

namespace {

struct BaseName {
  const char* name;
  int code;
};

// The compilers' spellings of the base types.
const BaseName kBaseNames[] = {
    {"_Bool", kvx_code_bool},
    {"bool", kvx_code_bool},
    {"char", kvx_code_char},
    {"signed char", kvx_code_schar},
    {"unsigned char", kvx_code_uchar},
    {"short int", kvx_code_short},
    {"short", kvx_code_short},
    {"short unsigned int", kvx_code_ushort},
    {"unsigned short", kvx_code_ushort},
    {"int", kvx_code_int},
    {"unsigned int", kvx_code_uint},
    {"long int", kvx_code_long},
    {"long", kvx_code_long},
    {"long unsigned int", kvx_code_ulong},
    {"unsigned long", kvx_code_ulong},
    {"long long int", kvx_code_long_long},
    {"long long", kvx_code_long_long},
    {"long long unsigned int", kvx_code_ulong_long},
    {"unsigned long long", kvx_code_ulong_long},
    {"float", kvx_code_float},
    {"double", kvx_code_double},
    {"long double", kvx_code_long_double},
    {"wchar_t", kvx_code_wchar},
    {"char16_t", kvx_code_char16},
    {"char32_t", kvx_code_char32},
};

struct EncodingSize {
  unsigned int encoding;
  int bytes;
  int code;
};

// Base types under other names, by encoding and size.
const EncodingSize kEncodings[] = {
    {DW_ATE_boolean, 1, kvx_code_bool},      {DW_ATE_signed_char, 1, kvx_code_schar},
    {DW_ATE_unsigned_char, 1, kvx_code_uchar}, {DW_ATE_signed, 1, kvx_code_schar},
    {DW_ATE_signed, 2, kvx_code_short},      {DW_ATE_signed, 4, kvx_code_int},
    {DW_ATE_signed, 8, kvx_code_long_long},  {DW_ATE_unsigned, 1, kvx_code_uchar},
    {DW_ATE_unsigned, 2, kvx_code_ushort},   {DW_ATE_unsigned, 4, kvx_code_uint},
    {DW_ATE_unsigned, 8, kvx_code_ulong_long}, {DW_ATE_float, 4, kvx_code_float},
    {DW_ATE_float, 8, kvx_code_double},      {DW_ATE_UTF, 2, kvx_code_char16},
    {DW_ATE_UTF, 4, kvx_code_char32}};

struct Qualifying {
  int tag;
  unsigned int bit;
};

const Qualifying kQualifiers[] = {
    {DW_TAG_const_type, model::kConst}, {DW_TAG_volatile_type, model::kVolatile},
    {DW_TAG_restrict_type, model::kRestrict}};

int access_of(Dwarf_Die* die, int fallback) {
  std::optional<std::uint64_t> a = dwarf::unsigned_value(die, DW_AT_accessibility);
  if (!a) return fallback;
  if (*a == DW_ACCESS_protected) return kvx_protected;
  if (*a == DW_ACCESS_private) return kvx_private;
  return kvx_public;
}

int clamp_int(std::uint64_t value) { return static_cast<int>(std::min<std::uint64_t>(value, 0x7FFFFFFF)); }

// A member offset (unsigned in the file) in its 32-bit answer: clamped to
// INT_MAX, so that a large one never reads as -1, the mark of a static
// member.
int clamp_offset(std::int64_t value) { return clamp_int(static_cast<std::uint64_t>(value)); }

}  // namespace

std::size_t DwarfTypes::void_type() {
  if (m_void == model::kNone) {
    model::Type t;
    t.kind = tpk_void;
    t.name = std::string("void");
    m_void = m_file.types.size();
    m_file.types.push_back(std::move(t));
  }
  return m_void;
}

std::size_t DwarfTypes::type_of(Dwarf_Die* die) {
  Dwarf_Die target;
  if (!dwarf::reference(die, DW_AT_type, target, true)) return void_type();
  return type(&target);
}

std::size_t DwarfTypes::type(Dwarf_Die* die) {
  Dwarf_Off at = dwarf_dieoffset(die);
  auto found = m_by_entry.find(at);
  if (found != m_by_entry.end()) return found->second;
  dwarf::DepthGuard guard(m_depth, die);
  std::size_t index = build(die);
  m_by_entry.emplace(at, index);
  return index;
}

std::string DwarfTypes::key_of(const model::Type& t) const {
  std::string key = std::to_string(t.kind) + "|" + t.name.value_or("\x01") + "|" + std::to_string(t.encoding) + "|" +
                    std::to_string(t.size_bits) + "|" + std::to_string(t.target) + "|" +
                    std::to_string(t.num_elements) + "|" + std::to_string(t.qualifiers) + "|" +
                    (t.varargs ? "v" : "") + "|";
  for (const model::Parameter& p : t.parameters) key += std::to_string(p.type) + ":" + p.name.value_or("\x01") + ",";
  return key;
}

std::size_t DwarfTypes::intern(model::Type type, const std::string& key) {
  auto found = m_by_key.find(key);
  if (found != m_by_key.end()) return found->second;
  std::size_t index = m_file.types.size();
  m_file.types.push_back(std::move(type));
  m_by_key.emplace(key, index);
  return index;
}

std::size_t DwarfTypes::build(Dwarf_Die* die) {
  int tag = dwarf_tag(die);
  for (const Qualifying& q : kQualifiers) {
    if (tag != q.tag) continue;
    model::Type t;
    t.kind = tpk_qualified;
    t.qualifiers = q.bit;
    t.target = type_of(die);
    t.size_bits = m_file.types[t.target].size_bits;
    t.alignment = m_file.types[t.target].alignment;
    std::string key = key_of(t);
    return intern(std::move(t), key);
  }
  switch (tag) {
    case DW_TAG_base_type:
      return base(die);
    case DW_TAG_structure_type:
      return udt(die, tpk_struct);
    case DW_TAG_class_type:
      return udt(die, tpk_class);
    case DW_TAG_union_type:
      return udt(die, tpk_union);
    case DW_TAG_enumeration_type:
      return udt(die, tpk_enum);
    case DW_TAG_array_type:
      return array(die);
    case DW_TAG_subroutine_type:
    case DW_TAG_subprogram:
      return function_type(die);
    case DW_TAG_atomic_type:
    case DW_TAG_immutable_type:
      return type_of(die);  // transparent here
    default:
      break;
  }
  model::Type t;
  const char* name = dwarf::name(die);
  if (name) t.name = std::string(name);
  std::uint64_t bytes = dwarf::unsigned_value(die, DW_AT_byte_size).value_or(0);
  if (tag == DW_TAG_pointer_type || tag == DW_TAG_reference_type || tag == DW_TAG_rvalue_reference_type ||
      tag == DW_TAG_ptr_to_member_type) {
    t.kind = tag == DW_TAG_pointer_type ? tpk_pointer : tag == DW_TAG_ptr_to_member_type ? tpk_ptm : tpk_reference;
    t.target = type_of(die);
    if (bytes == 0) bytes = static_cast<std::uint64_t>(m_address_bytes);
  } else if (tag == DW_TAG_typedef) {
    t.kind = tpk_typedef;
    t.target = type_of(die);
    bytes = static_cast<std::uint64_t>(m_file.types[t.target].size_bits / 8);
  } else {
    t.kind = tpk_unknown;  // e.g. decltype(nullptr)
  }
  t.size_bits = clamp_int(bytes * 8);
  t.alignment = t.kind == tpk_typedef ? m_file.types[t.target].alignment : t.size_bits / 8;
  std::string key = key_of(t);
  return intern(std::move(t), key);
}

std::size_t DwarfTypes::base(Dwarf_Die* die) {
  model::Type t;
  const char* name = dwarf::name(die);
  std::uint64_t bytes = dwarf::unsigned_value(die, DW_AT_byte_size).value_or(0);
  std::uint64_t encoding = dwarf::unsigned_value(die, DW_AT_encoding).value_or(0);
  int code = 0;
  for (const BaseName& b : kBaseNames)
    if (name && std::strcmp(name, b.name) == 0) code = b.code;
  for (const EncodingSize& e : kEncodings)
    if (!code && e.encoding == encoding && static_cast<std::uint64_t>(e.bytes) == bytes) code = e.code;
  if (!code && encoding == DW_ATE_float && bytes > 8) code = kvx_code_long_double;
  t.kind = code ? tpk_base : tpk_unknown;
  t.encoding = code;
  if (code) t.name = std::string(base_type_name(code));
  else if (name) t.name = std::string(name);
  t.size_bits = clamp_int(bytes * 8);
  t.alignment = static_cast<int>(dwarf::unsigned_value(die, DW_AT_alignment).value_or(bytes));
  std::string key = key_of(t);
  return intern(std::move(t), key);
}

std::size_t DwarfTypes::array(Dwarf_Die* die) {
  std::vector<std::uint64_t> counts;
  dwarf::for_each_child(die, [&](Dwarf_Die& child) {
    if (dwarf_tag(&child) != DW_TAG_subrange_type && dwarf_tag(&child) != DW_TAG_enumeration_type) return;
    std::uint64_t count = 0;
    Dwarf_Attribute storage;
    if (Dwarf_Attribute* given = dwarf_attr(&child, DW_AT_count, &storage)) {
      // A count given by a variable or an expression (a variable-length
      // array) counts 0.
      Dwarf_Word value = 0;
      if (dwarf_whatform(given) != DW_FORM_exprloc && dwarf_formudata(given, &value) == 0)
        count = value;
    } else {
      Dwarf_Attribute* upper = dwarf_attr(&child, DW_AT_upper_bound, &storage);
      Dwarf_Word high = 0;
      // A bound given by an expression (a variable-length array) counts 0.
      if (upper && dwarf_whatform(upper) != DW_FORM_exprloc && dwarf_formudata(upper, &high) == 0) {
        std::uint64_t low = dwarf::unsigned_value(&child, DW_AT_lower_bound).value_or(0);
        count = high >= low ? high - low + 1 : 0;
      }
    }
    counts.push_back(count);
  });
  if (counts.empty()) counts.push_back(0);
  std::size_t element = type_of(die);
  // int a[2][3] is an array of 2 arrays of 3 ints: build from the inside.
  for (std::size_t i = counts.size(); i-- > 0;) {
    model::Type t;
    t.kind = tpk_array;
    t.target = element;
    t.num_elements = clamp_int(counts[i]);
    t.size_bits = clamp_int(counts[i] * static_cast<std::uint64_t>(std::max(m_file.types[element].size_bits, 0)));
    t.alignment = m_file.types[element].alignment;
    std::string key = key_of(t);
    element = intern(std::move(t), key);
  }
  return element;
}

std::size_t DwarfTypes::function_type(Dwarf_Die* die) {
  model::Type t;
  t.kind = tpk_function;
  t.target = type_of(die);
  dwarf::for_each_child(die, [&](Dwarf_Die& child) {
    int tag = dwarf_tag(&child);
    if (tag == DW_TAG_unspecified_parameters) t.varargs = true;
    if (tag != DW_TAG_formal_parameter || dwarf::flag(&child, DW_AT_artificial, true)) return;
    model::Parameter p;
    p.type = type_of(&child);
    if (const char* name = dwarf::name(&child)) p.name = std::string(name);
    t.parameters.push_back(std::move(p));
  });
  std::string key = key_of(t);
  return intern(std::move(t), key);
}

std::size_t DwarfTypes::udt(Dwarf_Die* die, int kind) {
  const char* name = dwarf::name(die, false);
  bool declaration = dwarf::flag(die, DW_AT_declaration);
  std::uint64_t bytes = dwarf::unsigned_value(die, DW_AT_byte_size).value_or(0);
  std::string key;
  if (name) {
    key = std::string(declaration ? "D|" : "U|") + std::to_string(kind) + "|" + name + "|" + std::to_string(bytes) + "|";
    if (!declaration)
      dwarf::for_each_child(die, [&](Dwarf_Die& child) {
        const char* member = dwarf::name(&child, false);
        key += std::to_string(dwarf_tag(&child)) + ":" + (member ? member : "") + ",";
      });
    auto found = m_by_key.find(key);
    if (found != m_by_key.end()) return found->second;
  }
  // Members may refer back to this type: give it its place first.
  std::size_t index = m_file.types.size();
  m_file.types.emplace_back();
  m_by_entry.emplace(dwarf_dieoffset(die), index);
  if (!key.empty()) m_by_key.emplace(key, index);
  if (declaration) m_declarations.push_back(index);
  model::Type t;
  t.kind = kind;
  if (name) t.name = std::string(name);
  t.size_bits = clamp_int(bytes * 8);
  members(die, t);
  t.alignment = static_cast<int>(dwarf::unsigned_value(die, DW_AT_alignment).value_or(0));
  if (t.alignment == 0) {
    t.alignment = kind == tpk_enum ? t.size_bits / 8 : 1;
    for (const model::Member& m : t.members)
      if (m.offset >= 0 && m.type != model::kNone && m.type != index)
        t.alignment = std::max(t.alignment, m_file.types[m.type].alignment);
    for (const model::BaseClass& b : t.bases)
      if (b.type != model::kNone && b.type != index) t.alignment = std::max(t.alignment, m_file.types[b.type].alignment);
  }
  m_file.types[index] = std::move(t);
  return index;
}

void DwarfTypes::members(Dwarf_Die* die, model::Type& out) {
  int fallback = out.kind == tpk_class ? kvx_private : kvx_public;
  dwarf::for_each_child(die, [&](Dwarf_Die& child) {
    switch (dwarf_tag(&child)) {
      case DW_TAG_enumerator: {
        model::Enumerator e;
        if (const char* name = dwarf::name(&child)) e.name = std::string(name);
        e.value = static_cast<int>(dwarf::signed_value(&child, DW_AT_const_value).value_or(0));
        out.enumerators.push_back(std::move(e));
        break;
      }
      case DW_TAG_member:
      case DW_TAG_variable: {
        model::Member m;
        if (const char* name = dwarf::name(&child)) m.name = std::string(name);
        m.type = type_of(&child);
        m.access = access_of(&child, fallback);
        m.artificial = dwarf::flag(&child, DW_AT_artificial);
        bool is_static = dwarf_tag(&child) == DW_TAG_variable || dwarf::flag(&child, DW_AT_external) ||
                         dwarf::flag(&child, DW_AT_declaration);
        if (is_static) {
          m.offset = -1;
        } else if (std::optional<std::uint64_t> bits = dwarf::unsigned_value(&child, DW_AT_bit_size)) {
          m.bitfield = true;
          m.bit_size = clamp_int(*bits);
          std::optional<std::int64_t> at = dwarf::member_offset(&child);
          std::optional<std::uint64_t> bit_at = dwarf::unsigned_value(&child, DW_AT_data_bit_offset);
          m.offset = clamp_offset(at ? *at : bit_at ? static_cast<std::int64_t>(*bit_at / 8) : 0);
        } else {
          m.offset = clamp_offset(dwarf::member_offset(&child).value_or(0));
        }
        if (m.name && m.name->compare(0, 5, "_vptr") == 0) {
          m.has_vtbl_loc = true;
          m.vtbl_loc = m.offset;
        }
        out.members.push_back(std::move(m));
        break;
      }
      case DW_TAG_subprogram: {
        model::MemberFunction f;
        if (const char* name = dwarf::name(&child)) f.name = std::string(name);
        f.type = function_type(&child);
        f.access = access_of(&child, fallback);
        std::uint64_t virtuality = dwarf::unsigned_value(&child, DW_AT_virtuality).value_or(DW_VIRTUALITY_none);
        f.is_virtual = virtuality != DW_VIRTUALITY_none;
        f.is_pure = virtuality == DW_VIRTUALITY_pure_virtual;
        Dwarf_Attribute storage;
        if (Dwarf_Attribute* slot = dwarf_attr(&child, DW_AT_vtable_elem_location, &storage)) {
          Dwarf_Op* ops = nullptr;
          std::size_t count = 0;
          if (dwarf_getlocation(slot, &ops, &count) == 0 && count == 1 && ops[0].atom == DW_OP_constu)
            f.vtbl_index = clamp_int(ops[0].number);
        }
        std::uint64_t inlining = dwarf::unsigned_value(&child, DW_AT_inline).value_or(DW_INL_not_inlined);
        f.is_inline = inlining == DW_INL_inlined || inlining == DW_INL_declared_inlined;
        bool has_this = dwarf_hasattr(&child, DW_AT_object_pointer);
        if (!has_this) {
          Dwarf_Die first;
          has_this = dwarf_child(&child, &first) == 0 && dwarf_tag(&first) == DW_TAG_formal_parameter &&
                     dwarf::flag(&first, DW_AT_artificial);
        }
        f.is_static = !has_this;
        out.member_functions.push_back(std::move(f));
        break;
      }
      case DW_TAG_inheritance: {
        model::BaseClass b;
        b.type = type_of(&child);
        b.offset = clamp_offset(dwarf::member_offset(&child).value_or(0));
        b.access = access_of(&child, fallback);
        b.is_virtual = dwarf::unsigned_value(&child, DW_AT_virtuality).value_or(0) != DW_VIRTUALITY_none;
        out.bases.push_back(b);
        break;
      }
      default:
        break;  // nested types are reached through their uses
    }
  });
}

void DwarfTypes::note_language(Dwarf_Die* unit) {
  std::uint64_t language = dwarf::unsigned_value(unit, DW_AT_language).value_or(0);
  if (language == DW_LANG_C_plus_plus || language == DW_LANG_C_plus_plus_03 || language == DW_LANG_C_plus_plus_11 ||
      language == DW_LANG_C_plus_plus_14)
    m_cplusplus = true;
}

void DwarfTypes::finish() {
  // Declarations stand for the definition of the same kind and name.
  std::vector<std::size_t> remap(m_file.types.size());
  for (std::size_t i = 0; i < remap.size(); ++i) remap[i] = i;
  std::unordered_map<std::string, std::size_t> definitions;
  for (std::size_t i = 0; i < m_file.types.size(); ++i) {
    const model::Type& t = m_file.types[i];
    if (t.kind >= tpk_enum && t.kind <= tpk_class && t.name && t.size_bits > 0)
      definitions.emplace(std::to_string(t.kind) + "|" + *t.name, i);
  }
  std::vector<bool> declaration(m_file.types.size(), false);
  for (std::size_t d : m_declarations) {
    declaration[d] = true;
    const model::Type& t = m_file.types[d];
    if (!t.name) continue;
    auto found = definitions.find(std::to_string(t.kind) + "|" + *t.name);
    if (found != definitions.end()) remap[d] = found->second;
  }
  auto fix = [&](std::size_t& index) {
    if (index != model::kNone) index = remap[index];
  };
  for (model::Type& t : m_file.types) {
    fix(t.target);
    for (model::Member& m : t.members) fix(m.type);
    for (model::MemberFunction& m : t.member_functions) fix(m.type);
    for (model::BaseClass& b : t.bases) fix(b.type);
    for (model::Parameter& p : t.parameters) fix(p.type);
  }
  for (model::Symbol& s : m_file.symbols) fix(s.type);
  for (std::size_t i = 0; i < m_file.types.size(); ++i) {
    model::Type& t = m_file.types[i];
    if (t.kind >= tpk_enum && t.kind <= tpk_class && !t.name) t.name = std::string("<unnamed>");
    if (t.kind >= tpk_enum && t.kind <= tpk_class && !declaration[i]) m_file.udts.push_back(i);
    if (t.kind == tpk_typedef) m_file.typedefs.push_back(i);
  }
  TypeCatalog spelling(m_file);
  for (std::size_t i = 0; i < m_file.types.size(); ++i) {
    model::Type& t = m_file.types[i];
    bool derived = t.kind == tpk_pointer || t.kind == tpk_reference || t.kind == tpk_ptm ||
                   t.kind == tpk_qualified || t.kind == tpk_array;
    if (derived && !t.name) t.name = std::string(spelling.display_name(i, !m_cplusplus));
  }
}

}  // namespace elf
}  // namespace objscope
