#include "backends/elf/DwarfTypes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/TypeCatalog.h"
#include "kvx/kvx_common.h"

namespace objscope {
namespace elf {

namespace {

struct BaseName {
  const char* dwarf;  // the compiler's spelling
  int code;
  const char* shown;  // the name the reader gives, as gdb writes it; null: the compiler's
};

// The compilers' spellings of the base types.  gdb drops the "int" of the
// longer integer spellings and keeps every other name as the compiler
// wrote it (_Bool, _Float128); a base type not listed here is named as in
// the DWARF and coded by its encoding and size.
const BaseName kBaseNames[] = {
    {"_Bool", kvx_code_bool, nullptr},
    {"bool", kvx_code_bool, nullptr},
    {"char", kvx_code_char, nullptr},
    {"signed char", kvx_code_schar, nullptr},
    {"unsigned char", kvx_code_uchar, nullptr},
    {"short int", kvx_code_short, "short"},
    {"short", kvx_code_short, nullptr},
    {"short unsigned int", kvx_code_ushort, "unsigned short"},
    {"unsigned short", kvx_code_ushort, nullptr},
    {"int", kvx_code_int, nullptr},
    {"unsigned int", kvx_code_uint, nullptr},
    {"long int", kvx_code_long, "long"},
    {"long", kvx_code_long, nullptr},
    {"long unsigned int", kvx_code_ulong, "unsigned long"},
    {"unsigned long", kvx_code_ulong, nullptr},
    {"long long int", kvx_code_long_long, "long long"},
    {"long long", kvx_code_long_long, nullptr},
    {"long long unsigned int", kvx_code_ulong_long, "unsigned long long"},
    {"unsigned long long", kvx_code_ulong_long, nullptr},
    {"float", kvx_code_float, nullptr},
    {"double", kvx_code_double, nullptr},
    {"long double", kvx_code_long_double, nullptr},
    {"wchar_t", kvx_code_wchar, nullptr},
    {"char16_t", kvx_code_char16, nullptr},
    {"char32_t", kvx_code_char32, nullptr},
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

const int kTypeTags[] = {DW_TAG_base_type,  DW_TAG_structure_type,   DW_TAG_class_type,
                         DW_TAG_union_type, DW_TAG_enumeration_type, DW_TAG_typedef};

// The data forms of a constant and their widths in bits.
struct DataForm {
  unsigned int form;
  int bits;
};

const DataForm kDataForms[] = {{DW_FORM_data1, 8}, {DW_FORM_data2, 16}, {DW_FORM_data4, 32}, {DW_FORM_data8, 64}};

// Chains of typedefs and qualifiers are followed this far when the reader
// looks for what is behind them, and a member's type is described this
// many steps deep for the merge key.
constexpr int kMaxSteps = 8;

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

unsigned int qualifier_bit(int tag) {
  for (const Qualifying& q : kQualifiers)
    if (q.tag == tag) return q.bit;
  return 0;
}

// The element counts of an array entry, outermost first.
std::vector<std::uint64_t> dimensions(Dwarf_Die* die) {
  std::vector<std::uint64_t> counts;
  dwarf::for_each_child(die, [&](Dwarf_Die& child) {
    if (dwarf_tag(&child) != DW_TAG_subrange_type && dwarf_tag(&child) != DW_TAG_enumeration_type) return;
    std::uint64_t count = 0;
    Dwarf_Attribute storage;
    if (Dwarf_Attribute* given = dwarf_attr(&child, DW_AT_count, &storage)) {
      // A count given by a variable or an expression (a variable-length
      // array) counts 0.
      Dwarf_Word value = 0;
      if (dwarf_whatform(given) != DW_FORM_exprloc && dwarf_formudata(given, &value) == 0) count = value;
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
  return counts;
}

// The const and volatile of the object a member function's artificial
// `this` parameter points to: "int get() const".
unsigned int object_qualifiers(Dwarf_Die* self) {
  Dwarf_Die at, next;
  if (!dwarf::reference(self, DW_AT_type, at, true)) return 0;
  // The definition's parameter is itself const ("S * const this").
  for (int step = 0; step < kMaxSteps && qualifier_bit(dwarf_tag(&at)); ++step) {
    if (!dwarf::reference(&at, DW_AT_type, next)) return 0;
    at = next;
  }
  if (dwarf_tag(&at) != DW_TAG_pointer_type) return 0;
  unsigned int bits = 0;
  for (int step = 0; step < kMaxSteps && dwarf::reference(&at, DW_AT_type, next); ++step) {
    at = next;
    unsigned int bit = qualifier_bit(dwarf_tag(&at));
    if (!bit) break;
    bits |= bit & (model::kConst | model::kVolatile);
  }
  return bits;
}

// Whether an enumeration's underlying type is signed, and its width.
struct Underlying {
  bool is_signed = false;  // without a type, the data forms are read unsigned
  int bits = 0;
};

Underlying underlying_of(Dwarf_Die* enumeration) {
  Underlying out;
  Dwarf_Die at, next;
  if (!dwarf::reference(enumeration, DW_AT_type, at)) return out;
  for (int step = 0; step < kMaxSteps && (dwarf_tag(&at) == DW_TAG_typedef || qualifier_bit(dwarf_tag(&at)));
       ++step) {
    if (!dwarf::reference(&at, DW_AT_type, next)) return out;
    at = next;
  }
  if (dwarf_tag(&at) != DW_TAG_base_type) return out;
  std::uint64_t encoding = dwarf::unsigned_value(&at, DW_AT_encoding).value_or(0);
  out.is_signed = encoding == DW_ATE_signed || encoding == DW_ATE_signed_char;
  out.bits = clamp_int(dwarf::unsigned_value(&at, DW_AT_byte_size).value_or(0) * 8);
  return out;
}

// An enumerator's value.  DW_FORM_sdata is signed and DW_FORM_udata is
// not; the fixed-size data forms have no sign of their own, and the
// underlying type decides: GCC writes 128 of an unsigned char enum as one
// byte 0x80, and the negative values of a signed enum as DW_FORM_sdata
// unless the constant has the type's full width.
int enumerator_value(Dwarf_Die* die, const Underlying& underlying) {
  Dwarf_Attribute storage;
  Dwarf_Attribute* a = dwarf_attr(die, DW_AT_const_value, &storage);
  if (!a) return 0;
  unsigned int form = dwarf_whatform(a);
  if (form == DW_FORM_sdata || form == DW_FORM_implicit_const)
    return static_cast<int>(dwarf::signed_value(die, DW_AT_const_value).value_or(0));
  Dwarf_Word raw = 0;
  if (dwarf_formudata(a, &raw) != 0) dwarf::bad(die, "its value does not read");
  int width = 0;
  for (const DataForm& d : kDataForms)
    if (d.form == form) width = d.bits;
  if (underlying.is_signed && width > 0 && width < 64 && width >= underlying.bits && ((raw >> (width - 1)) & 1))
    raw |= ~Dwarf_Word(0) << width;
  return static_cast<int>(static_cast<std::int64_t>(raw));
}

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
  std::uint64_t at = dwarf::entry_key(die);
  auto found = m_by_entry.find(at);
  if (found != m_by_entry.end()) return found->second;
  dwarf::DepthGuard guard(m_depth, die);
  std::size_t index = build(die);
  m_by_entry.emplace(at, index);
  return index;
}

std::string DwarfTypes::name_key(const DwarfScopes::Name& name) {
  std::string parts = std::to_string(name.prefix) + ":" + name.own;
  auto found = m_name_ids.find(parts);
  if (found == m_name_ids.end()) found = m_name_ids.emplace(std::move(parts), m_name_ids.size()).first;
  return std::to_string(found->second);
}

std::string DwarfTypes::key_of(const model::Type& t) {
  // Named here: base types and the rare named pointer, whose names have
  // no scope (a typedef's name is added by derived()).
  std::string name = t.name && t.kind != tpk_typedef ? name_key({0, t.name->c_str()}) : "-";
  std::string key = std::to_string(t.kind) + "|" + name + "|" + std::to_string(t.encoding) + "|" +
                    std::to_string(t.size_bits) + "|" + std::to_string(t.target) + "|" +
                    std::to_string(t.num_elements) + "|" + std::to_string(t.qualifiers) + "|" +
                    std::to_string(t.owner) + "|" + (t.varargs ? "v" : "") + (t.prototyped ? "p" : "") + "|";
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
  if (unsigned int bit = qualifier_bit(tag)) {
    model::Type t;
    t.kind = tpk_qualified;
    t.qualifiers = bit;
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
      return derived(die, tag);
  }
}

std::size_t DwarfTypes::derived(Dwarf_Die* die, int tag) {
  model::Type t;
  std::uint64_t bytes = dwarf::unsigned_value(die, DW_AT_byte_size).value_or(0);
  if (tag == DW_TAG_pointer_type || tag == DW_TAG_reference_type || tag == DW_TAG_rvalue_reference_type) {
    t.kind = tag == DW_TAG_pointer_type ? tpk_pointer : tpk_reference;
    t.target = type_of(die);
    if (bytes == 0) bytes = static_cast<std::uint64_t>(m_address_bytes);
  } else if (tag == DW_TAG_ptr_to_member_type) {
    t.kind = tpk_ptm;
    t.target = type_of(die);
    Dwarf_Die owner;
    if (dwarf::reference(die, DW_AT_containing_type, owner)) t.owner = type(&owner);
    // A pointer to a member function is a function address and an
    // adjustment of the object's address.
    bool function = m_file.types[t.target].kind == tpk_function;
    if (bytes == 0) bytes = static_cast<std::uint64_t>(m_address_bytes) * (function ? 2 : 1);
  } else if (tag == DW_TAG_typedef) {
    t.kind = tpk_typedef;
    t.target = type_of(die);
    bytes = static_cast<std::uint64_t>(m_file.types[t.target].size_bits / 8);
  } else {
    t.kind = tpk_unknown;  // e.g. decltype(nullptr)
  }
  t.size_bits = clamp_int(bytes * 8);
  t.alignment = t.kind == tpk_typedef ? m_file.types[t.target].alignment : t.size_bits / 8;
  if (t.kind != tpk_typedef) {
    if (const char* name = dwarf::name(die)) t.name = std::string(name);
    std::string key = key_of(t);
    return intern(std::move(t), key);
  }
  // A typedef's scoped name is spelled only when it is a new typedef.
  std::optional<DwarfScopes::Name> name = m_scopes.name_parts(die);
  std::string key = key_of(t) + (name ? name_key(*name) : "-");
  auto found = m_by_key.find(key);
  if (found != m_by_key.end()) return found->second;
  if (name) t.name = m_scopes.spell(*name);
  return intern(std::move(t), key);
}

std::size_t DwarfTypes::base(Dwarf_Die* die) {
  model::Type t;
  const char* name = dwarf::name(die);
  std::uint64_t bytes = dwarf::unsigned_value(die, DW_AT_byte_size).value_or(0);
  std::uint64_t encoding = dwarf::unsigned_value(die, DW_AT_encoding).value_or(0);
  const BaseName* known = nullptr;
  for (const BaseName& b : kBaseNames)
    if (name && std::strcmp(name, b.dwarf) == 0) known = &b;
  int code = known ? known->code : 0;
  for (const EncodingSize& e : kEncodings)
    if (!code && e.encoding == encoding && static_cast<std::uint64_t>(e.bytes) == bytes) code = e.code;
  if (!code && encoding == DW_ATE_float && bytes > 8) code = kvx_code_long_double;
  t.kind = code ? tpk_base : tpk_unknown;
  t.encoding = code;
  if (known && known->shown) t.name = std::string(known->shown);
  else if (name) t.name = std::string(name);
  else if (code) t.name = std::string(base_type_name(code));
  t.size_bits = clamp_int(bytes * 8);
  t.alignment = static_cast<int>(dwarf::unsigned_value(die, DW_AT_alignment).value_or(bytes));
  std::string key = key_of(t);
  return intern(std::move(t), key);
}

std::size_t DwarfTypes::array(Dwarf_Die* die) {
  std::vector<std::uint64_t> counts = dimensions(die);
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
  // C++ has only prototypes; C says so per function.
  t.prototyped = dwarf::flag(die, DW_AT_prototyped, true) || m_scopes.cplusplus(die);
  bool object = false;
  dwarf::for_each_child(die, [&](Dwarf_Die& child) {
    int tag = dwarf_tag(&child);
    if (tag == DW_TAG_unspecified_parameters) t.varargs = true;
    if (tag != DW_TAG_formal_parameter) return;
    if (dwarf::flag(&child, DW_AT_artificial, true)) {
      // The first artificial parameter is `this`; those after it (the
      // VTT of a constructor) are not the function's either.
      if (!object) t.qualifiers = object_qualifiers(&child);
      object = true;
      return;
    }
    model::Parameter p;
    p.type = type_of(&child);
    if (const char* name = dwarf::name(&child)) p.name = std::string(name);
    t.parameters.push_back(std::move(p));
  });
  std::string key = key_of(t);
  return intern(std::move(t), key);
}

std::string DwarfTypes::describe_type_of(Dwarf_Die* die) {
  std::string out;
  Dwarf_Die at = *die, next;
  for (int step = 0; step < kMaxSteps; ++step) {
    if (!dwarf::reference(&at, DW_AT_type, next)) return out + "void";
    at = next;
    int tag = dwarf_tag(&at);
    out += std::to_string(tag);
    if (tag == DW_TAG_array_type)
      for (std::uint64_t count : dimensions(&at)) out += "[" + std::to_string(count) + "]";
    // Named types are compared by their scoped names.
    if (std::optional<DwarfScopes::Name> name = m_scopes.name_parts(&at)) return out + "=" + name_key(*name);
    out += ">";
  }
  return out;
}

std::string DwarfTypes::member_key(Dwarf_Die* die) {
  // The data members, bases and enumerators make the type.  Member
  // functions, static members and nested types do not: each unit declares
  // the compiler-made ones and those it uses.
  std::string key;
  dwarf::for_each_child(die, [&](Dwarf_Die& child) {
    int tag = dwarf_tag(&child);
    bool is_static = dwarf::flag(&child, DW_AT_external) || dwarf::flag(&child, DW_AT_declaration);
    if ((tag == DW_TAG_member && !is_static) || tag == DW_TAG_inheritance) {
      const char* name = dwarf::name(&child, false);
      key += std::to_string(tag) + ":" + (name ? name : "") + ":" +
             std::to_string(dwarf::member_offset(&child).value_or(-1)) + ":" +
             std::to_string(dwarf::unsigned_value(&child, DW_AT_bit_size).value_or(0)) + ":" +
             describe_type_of(&child) + ",";
    } else if (tag == DW_TAG_enumerator) {
      const char* name = dwarf::name(&child, false);
      key += std::string(name ? name : "") + "=" +
             std::to_string(dwarf::signed_value(&child, DW_AT_const_value).value_or(0)) + ",";
    }
  });
  return key;
}

std::size_t DwarfTypes::udt(Dwarf_Die* die, int kind) {
  bool declaration = dwarf::flag(die, DW_AT_declaration);
  if (declaration) {
    // -fdebug-types-section: a type unit holds the definition.  Without
    // that unit the declaration stays one.
    Dwarf_Attribute storage;
    Dwarf_Attribute* signature = dwarf_attr(die, DW_AT_signature, &storage);
    Dwarf_Die definition;
    if (signature && dwarf_formref_die(signature, &definition)) return type(&definition);
  }
  std::optional<DwarfScopes::Name> name = m_scopes.name_parts(die);
  std::uint64_t bytes = dwarf::unsigned_value(die, DW_AT_byte_size).value_or(0);
  std::string key;
  if (name) {
    key = std::string(declaration ? "D|" : "U|") + std::to_string(kind) + "|" + name_key(*name) + "|" +
          std::to_string(bytes) + "|";
    if (!declaration) key += member_key(die);
    auto found = m_by_key.find(key);
    if (found != m_by_key.end()) {
      // Each unit declares the nested types it uses: those of this one
      // are listed too (and may refer back to it).
      m_by_entry.emplace(dwarf::entry_key(die), found->second);
      if (!declaration) nested_types(die);
      return found->second;
    }
  }
  // Members may refer back to this type: give it its place first.
  std::size_t index = m_file.types.size();
  m_file.types.emplace_back();
  m_by_entry.emplace(dwarf::entry_key(die), index);
  if (!key.empty()) m_by_key.emplace(key, index);
  if (declaration) m_declarations.push_back(index);
  model::Type t;
  t.kind = kind;
  if (name) t.name = m_scopes.spell(*name);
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
  Underlying underlying = out.kind == tpk_enum ? underlying_of(die) : Underlying();
  dwarf::for_each_child(die, [&](Dwarf_Die& child) {
    switch (dwarf_tag(&child)) {
      case DW_TAG_enumerator: {
        model::Enumerator e;
        if (const char* name = dwarf::name(&child)) e.name = std::string(name);
        e.value = enumerator_value(&child, underlying);
        out.enumerators.push_back(std::move(e));
        break;
      }
      case DW_TAG_member:
      case DW_TAG_variable:
        out.members.push_back(data_member(&child, fallback));
        break;
      case DW_TAG_subprogram:
        out.member_functions.push_back(member_function(&child, fallback));
        break;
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
        break;
    }
  });
  nested_types(die);
}

void DwarfTypes::nested_types(Dwarf_Die* die) {
  // A nested type is listed whether anything uses it or not.
  dwarf::for_each_child(die, [&](Dwarf_Die& child) {
    if (declares_type(dwarf_tag(&child))) type(&child);
  });
}

model::Member DwarfTypes::data_member(Dwarf_Die* die, int fallback_access) {
  model::Member m;
  if (const char* name = dwarf::name(die)) m.name = std::string(name);
  m.type = type_of(die);
  m.access = access_of(die, fallback_access);
  m.artificial = dwarf::flag(die, DW_AT_artificial);
  bool is_static = dwarf_tag(die) == DW_TAG_variable || dwarf::flag(die, DW_AT_external) ||
                   dwarf::flag(die, DW_AT_declaration);
  std::int64_t at = is_static ? 0 : dwarf::member_offset(die).value_or(0);
  if (is_static) {
    m.offset = -1;
  } else if (std::optional<std::uint64_t> bits = dwarf::unsigned_value(die, DW_AT_bit_size)) {
    m.bitfield = true;
    m.bit_size = clamp_int(*bits);
    // The offset of a bit field is that of the byte holding its first bit.
    // DWARF 5 counts the bits from the start of the structure; DWARF 2 to
    // 4 from the most significant bit of a storage unit at the member's
    // byte offset, which on a little-endian target is the unit's last bit.
    std::int64_t first = at * 8;
    if (std::optional<std::uint64_t> data_bit = dwarf::unsigned_value(die, DW_AT_data_bit_offset)) {
      first = static_cast<std::int64_t>(*data_bit);
    } else if (std::optional<std::int64_t> from_top = dwarf::signed_value(die, DW_AT_bit_offset)) {
      std::uint64_t unit = dwarf::unsigned_value(die, DW_AT_byte_size)
                               .value_or(static_cast<std::uint64_t>(std::max(m_file.types[m.type].size_bits, 0) / 8));
      first = m_big_endian ? first + *from_top
                           : first + static_cast<std::int64_t>(unit * 8) - *from_top - static_cast<std::int64_t>(*bits);
    }
    m.offset = clamp_offset(std::max<std::int64_t>(first, 0) / 8);
  } else {
    m.offset = clamp_offset(at);
  }
  if (m.name && m.name->compare(0, 5, "_vptr") == 0) {
    m.has_vtbl_loc = true;
    m.vtbl_loc = m.offset;
  }
  return m;
}

model::MemberFunction DwarfTypes::member_function(Dwarf_Die* die, int fallback_access) {
  model::MemberFunction f;
  if (const char* name = dwarf::name(die)) f.name = std::string(name);
  f.type = function_type(die);
  f.access = access_of(die, fallback_access);
  std::uint64_t virtuality = dwarf::unsigned_value(die, DW_AT_virtuality).value_or(DW_VIRTUALITY_none);
  f.is_virtual = virtuality != DW_VIRTUALITY_none;
  f.is_pure = virtuality == DW_VIRTUALITY_pure_virtual;
  Dwarf_Attribute storage;
  if (Dwarf_Attribute* slot = dwarf_attr(die, DW_AT_vtable_elem_location, &storage)) {
    Dwarf_Op* ops = nullptr;
    std::size_t count = 0;
    if (dwarf_getlocation(slot, &ops, &count) == 0 && count == 1 && ops[0].atom == DW_OP_constu)
      f.vtbl_index = clamp_int(ops[0].number);
  }
  std::uint64_t inlining = dwarf::unsigned_value(die, DW_AT_inline).value_or(DW_INL_not_inlined);
  f.is_inline = inlining == DW_INL_inlined || inlining == DW_INL_declared_inlined;
  bool has_this = dwarf_hasattr(die, DW_AT_object_pointer);
  if (!has_this) {
    Dwarf_Die first;
    has_this = dwarf_child(die, &first) == 0 && dwarf_tag(&first) == DW_TAG_formal_parameter &&
               dwarf::flag(&first, DW_AT_artificial);
  }
  f.is_static = !has_this;
  return f;
}

bool DwarfTypes::declares_type(int tag) {
  return std::find(std::begin(kTypeTags), std::end(kTypeTags), tag) != std::end(kTypeTags);
}

void DwarfTypes::read_unit_types(Dwarf_Die* scope) {
  dwarf::DepthGuard guard(m_depth, scope);
  dwarf::for_each_child(scope, [&](Dwarf_Die& child) {
    int tag = dwarf_tag(&child);
    if (tag == DW_TAG_namespace) read_unit_types(&child);
    if (declares_type(tag)) type(&child);
  });
}

void DwarfTypes::note_language(Dwarf_Die* unit) { m_cplusplus = m_cplusplus || m_scopes.cplusplus(unit); }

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
    fix(t.owner);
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
  m_file.unnamed_derived = m_cplusplus ? model::ObjectFile::UnnamedDerived::kPlain
                                        : model::ObjectFile::UnnamedDerived::kTagged;
}

}  // namespace elf
}  // namespace objscope
