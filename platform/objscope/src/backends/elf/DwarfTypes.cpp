#include "backends/elf/DwarfTypes.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "backends/elf/ElfImage.h"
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

// Appends a number's decimal digits.
template <class Number>
void append_number(std::string& out, Number value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

int access_of(dwarf::Attributes& entry, int fallback) {
  std::optional<std::uint64_t> a = entry.unsigned_value(DW_AT_accessibility);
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
    dwarf::Attributes range(child);
    if (Dwarf_Attribute* given = range.own(DW_AT_count)) {
      // A count given by a variable or an expression (a variable-length
      // array) counts 0.
      Dwarf_Word value = 0;
      if (dwarf_whatform(given) != DW_FORM_exprloc && dwarf_formudata(given, &value) == 0) count = value;
    } else {
      Dwarf_Attribute* upper = range.own(DW_AT_upper_bound);
      Dwarf_Word high = 0;
      // A bound given by an expression (a variable-length array) counts 0.
      if (upper && dwarf_whatform(upper) != DW_FORM_exprloc && dwarf_formudata(upper, &high) == 0) {
        std::uint64_t low = range.unsigned_value(DW_AT_lower_bound).value_or(0);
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
unsigned int object_qualifiers(dwarf::Attributes& self) {
  Dwarf_Die at, next;
  if (!self.reference(DW_AT_type, at, true)) return 0;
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
int enumerator_value(dwarf::Attributes& entry, const Underlying& underlying) {
  Dwarf_Attribute* a = entry.own(DW_AT_const_value);
  if (!a) return 0;
  unsigned int form = dwarf_whatform(a);
  if (form == DW_FORM_sdata || form == DW_FORM_implicit_const)
    return static_cast<int>(entry.signed_value(DW_AT_const_value).value_or(0));
  Dwarf_Word raw = 0;
  if (dwarf_formudata(a, &raw) != 0) dwarf::bad(entry.die(), "its value does not read");
  int width = 0;
  for (const DataForm& d : kDataForms)
    if (d.form == form) width = d.bits;
  if (underlying.is_signed && width > 0 && width < 64 && width >= underlying.bits && ((raw >> (width - 1)) & 1))
    raw |= ~Dwarf_Word(0) << width;
  return static_cast<int>(static_cast<std::int64_t>(raw));
}

}  // namespace

std::size_t DwarfTypes::add_type(model::Type type) {
  std::size_t index = m_file.types.size();
  if (index >= kNoType) malformed("DWARF: more types than the reader can hold");
  m_file.types.push_back(std::move(type));
  return index;
}

std::size_t DwarfTypes::void_type() {
  if (m_void == model::kNone) {
    model::Type t;
    t.kind = tpk_void;
    t.name = model::TextRef("void");
    m_void = add_type(std::move(t));
  }
  return m_void;
}

std::size_t DwarfTypes::type_of(dwarf::Attributes& entry) {
  Dwarf_Die target;
  if (!entry.reference(DW_AT_type, target, true)) return void_type();
  return type(&target);
}

std::uint32_t DwarfTypes::entry_type(std::uint64_t entry, std::uint64_t hash) const {
  return m_by_entry.find(hash, [entry](const Entry& e) { return e.key == entry; }, Entry{0, kNoType}).type;
}

void DwarfTypes::note_entry(Dwarf_Die* die, std::size_t index) {
  std::uint64_t entry = dwarf::entry_key(die);
  std::uint64_t hash = model::hash_mix(0, entry);
  if (entry_type(entry, hash) == kNoType) m_by_entry.insert(hash, Entry{entry, static_cast<std::uint32_t>(index)});
}

std::size_t DwarfTypes::type(Dwarf_Die* die) {
  std::uint64_t entry = dwarf::entry_key(die);
  std::uint64_t hash = model::hash_mix(0, entry);
  std::uint32_t known = entry_type(entry, hash);
  if (known != kNoType) return known;
  dwarf::DepthGuard guard(m_depth, die);
  std::size_t index = build(die);
  // Building a UDT notes its entry before its members are read.
  if (entry_type(entry, hash) == kNoType) m_by_entry.insert(hash, Entry{entry, static_cast<std::uint32_t>(index)});
  return index;
}

std::uint32_t DwarfTypes::name_id(const DwarfScopes::Name& name) {
  std::size_t size = std::strlen(name.own);
  std::uint64_t hash = model::hash_text(std::string_view(name.own, size), name.prefix);
  std::uint32_t found = m_name_ids.find(
      hash,
      [&](std::uint32_t id) {
        const NameParts& n = m_names[id];
        return n.prefix == name.prefix && n.size == size && std::memcmp(n.own, name.own, size) == 0;
      },
      kNoName);
  if (found != kNoName) return found;
  std::uint32_t id = static_cast<std::uint32_t>(m_names.size());
  m_names.push_back(NameParts{name.prefix, name.own, size});
  m_name_ids.insert(hash, id);
  return id;
}

std::uint32_t DwarfTypes::own_name_id(const model::Type& t) {
  // Named here: base types and the rare named pointer, whose names have
  // no scope (a typedef's name is its scoped one, which derived() gives).
  return t.name ? name_id({0, t.name.c_str()}) : kNoName;
}

DwarfTypes::Marks DwarfTypes::marks() const {
  return Marks{m_pending.members.size(), m_pending.member_functions.size(), m_pending.bases.size(),
               m_pending.enumerators.size(), m_pending.parameters.size()};
}

namespace {

// Moves the entries of `pending` from `from` on to the end of `table`.
template <class T>
model::Run move_to(std::vector<T>& pending, std::size_t from, std::vector<T>& table) {
  model::Run run{static_cast<std::uint32_t>(table.size()), static_cast<std::uint32_t>(pending.size() - from)};
  if (table.size() + run.count >= 0xFFFFFFFFu) malformed("DWARF: more type entries than the reader can hold");
  table.insert(table.end(), pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end());
  pending.resize(from);
  return run;
}

}  // namespace

void DwarfTypes::take_lists(model::Type& type, const Marks& from) {
  model::TypeLists lists;
  lists.members = move_to(m_pending.members, from.members, m_file.members);
  lists.member_functions = move_to(m_pending.member_functions, from.member_functions, m_file.member_functions);
  lists.bases = move_to(m_pending.bases, from.bases, m_file.bases);
  lists.enumerators = move_to(m_pending.enumerators, from.enumerators, m_file.enumerators);
  lists.parameters = move_to(m_pending.parameters, from.parameters, m_file.parameters);
  m_file.set_lists(type, lists);
}

std::uint64_t DwarfTypes::made_of_hash(const model::Type& t, const ParameterRange& parameters, std::uint32_t name) {
  std::uint64_t h = model::hash_mix(static_cast<std::uint64_t>(t.kind), name);
  h = model::hash_mix(h, static_cast<std::uint64_t>(static_cast<unsigned int>(t.encoding)) << 32 |
                             static_cast<unsigned int>(t.size_bits));
  h = model::hash_mix(h, t.target);
  h = model::hash_mix(h, static_cast<std::uint64_t>(static_cast<unsigned int>(t.num_elements)) << 32 | t.qualifiers);
  h = model::hash_mix(h, t.owner);
  h = model::hash_mix(h, (t.varargs ? 1u : 0u) | (t.prototyped ? 2u : 0u));
  for (const model::Parameter& p : parameters)
    h = model::hash_mix(model::hash_mix(h, p.type), reinterpret_cast<std::uintptr_t>(p.name.c_str()));
  return h;
}

bool DwarfTypes::same_make(std::size_t index, const model::Type& b, const ParameterRange& parameters) const {
  const model::Type& a = m_file.types[index];
  model::Span<model::Parameter> own = m_file.parameters_of(a);
  if (a.kind != b.kind || a.encoding != b.encoding || a.size_bits != b.size_bits || a.target != b.target ||
      a.num_elements != b.num_elements || a.qualifiers != b.qualifiers || a.owner != b.owner ||
      a.varargs != b.varargs || a.prototyped != b.prototyped || own.size() != parameters.size())
    return false;
  // Parameter names are texts of the model's pool: equal ones are one text.
  for (std::size_t i = 0; i < own.size(); ++i)
    if (own[i].type != parameters.begin()[i].type || own[i].name.c_str() != parameters.begin()[i].name.c_str())
      return false;
  return true;
}

std::uint32_t DwarfTypes::find_made(const model::Type& type, const ParameterRange& parameters, std::uint32_t name,
                                    std::uint64_t hash) const {
  return m_made_of.find(
      hash, [&](std::uint32_t i) { return m_type_names[i] == name && same_make(i, type, parameters); }, kNoType);
}

std::size_t DwarfTypes::intern(model::Type type, std::uint32_t name, const Marks& from) {
  ParameterRange parameters(m_pending.parameters, from.parameters);
  std::uint64_t hash = made_of_hash(type, parameters, name);
  std::uint32_t found = find_made(type, parameters, name, hash);
  if (found != kNoType) {
    m_pending.parameters.resize(from.parameters);
    return found;
  }
  take_lists(type, from);
  std::size_t index = add_type(std::move(type));
  m_type_names.resize(m_file.types.size(), kNoName);
  m_type_names[index] = name;
  m_made_of.insert(hash, static_cast<std::uint32_t>(index));
  return index;
}

std::uint32_t DwarfTypes::find_udt(const std::string& key, std::uint64_t hash) const {
  return m_udt_keys
      .find(hash,
            [&](const UdtKey& k) {
              return k.size == key.size() && std::memcmp(m_udt_key_text.data() + k.offset, key.data(), key.size()) == 0;
            },
            UdtKey{0, 0, kNoType})
      .type;
}

void DwarfTypes::add_udt(const std::string& key, std::uint64_t hash, std::size_t index) {
  m_udt_keys.insert(hash, UdtKey{m_udt_key_text.size(), key.size(), static_cast<std::uint32_t>(index)});
  m_udt_key_text += key;
}

std::size_t DwarfTypes::build(Dwarf_Die* die) {
  dwarf::Attributes entry(*die);
  int tag = entry.tag();
  if (unsigned int bit = qualifier_bit(tag)) {
    model::Type t;
    t.kind = tpk_qualified;
    t.qualifiers = bit;
    t.target = type_of(entry);
    t.size_bits = m_file.types[t.target].size_bits;
    t.alignment = m_file.types[t.target].alignment;
    return intern(std::move(t), kNoName, marks());
  }
  switch (tag) {
    case DW_TAG_base_type:
      return base(entry);
    case DW_TAG_structure_type:
      return udt(entry, tpk_struct);
    case DW_TAG_class_type:
      return udt(entry, tpk_class);
    case DW_TAG_union_type:
      return udt(entry, tpk_union);
    case DW_TAG_enumeration_type:
      return udt(entry, tpk_enum);
    case DW_TAG_array_type:
      return array(entry);
    case DW_TAG_subroutine_type:
    case DW_TAG_subprogram:
      return function_type(entry);
    case DW_TAG_atomic_type:
    case DW_TAG_immutable_type:
      return type_of(entry);  // transparent here
    default:
      return derived(entry, tag);
  }
}

std::size_t DwarfTypes::derived(dwarf::Attributes& entry, int tag) {
  model::Type t;
  std::uint64_t bytes = entry.unsigned_value(DW_AT_byte_size).value_or(0);
  if (tag == DW_TAG_pointer_type || tag == DW_TAG_reference_type || tag == DW_TAG_rvalue_reference_type) {
    t.kind = tag == DW_TAG_pointer_type ? tpk_pointer : tpk_reference;
    t.target = type_of(entry);
    if (bytes == 0) bytes = static_cast<std::uint64_t>(m_address_bytes);
  } else if (tag == DW_TAG_ptr_to_member_type) {
    t.kind = tpk_ptm;
    t.target = type_of(entry);
    Dwarf_Die owner;
    if (entry.reference(DW_AT_containing_type, owner)) t.owner = type(&owner);
    // A pointer to a member function is a function address and an
    // adjustment of the object's address.
    bool function = m_file.types[t.target].kind == tpk_function;
    if (bytes == 0) bytes = static_cast<std::uint64_t>(m_address_bytes) * (function ? 2 : 1);
  } else if (tag == DW_TAG_typedef) {
    t.kind = tpk_typedef;
    t.target = type_of(entry);
    bytes = static_cast<std::uint64_t>(m_file.types[t.target].size_bits / 8);
  } else {
    t.kind = tpk_unknown;  // e.g. decltype(nullptr)
  }
  t.size_bits = clamp_int(bytes * 8);
  t.alignment = t.kind == tpk_typedef ? m_file.types[t.target].alignment : t.size_bits / 8;
  if (t.kind != tpk_typedef) {
    t.name = m_file.texts.keep(entry.name());
    std::uint32_t own = own_name_id(t);
    return intern(std::move(t), own, marks());
  }
  // A typedef's scoped name is spelled only when it is a new typedef.
  std::optional<DwarfScopes::Name> name = m_scopes.name_parts(entry);
  std::uint32_t id = name ? name_id(*name) : kNoName;
  ParameterRange none(m_pending.parameters, m_pending.parameters.size());
  std::uint32_t found = find_made(t, none, id, made_of_hash(t, none, id));
  if (found != kNoType) return found;
  if (name) t.name = m_scopes.spell_kept(*name, m_file.texts);
  return intern(std::move(t), id, marks());
}

std::size_t DwarfTypes::base(dwarf::Attributes& entry) {
  model::Type t;
  const char* name = entry.name();
  std::uint64_t bytes = entry.unsigned_value(DW_AT_byte_size).value_or(0);
  std::uint64_t encoding = entry.unsigned_value(DW_AT_encoding).value_or(0);
  const BaseName* known = nullptr;
  for (const BaseName& b : kBaseNames)
    if (name && std::strcmp(name, b.dwarf) == 0) known = &b;
  int code = known ? known->code : 0;
  for (const EncodingSize& e : kEncodings)
    if (!code && e.encoding == encoding && static_cast<std::uint64_t>(e.bytes) == bytes) code = e.code;
  if (!code && encoding == DW_ATE_float && bytes > 8) code = kvx_code_long_double;
  t.kind = code ? tpk_base : tpk_unknown;
  t.encoding = code;
  if (known && known->shown) t.name = model::TextRef(known->shown);
  else if (name) t.name = m_file.texts.keep(name);
  else if (code) t.name = model::TextRef(base_type_name(code));
  t.size_bits = clamp_int(bytes * 8);
  t.alignment = static_cast<int>(entry.unsigned_value(DW_AT_alignment).value_or(bytes));
  std::uint32_t own = own_name_id(t);
  return intern(std::move(t), own, marks());
}

std::size_t DwarfTypes::array(dwarf::Attributes& entry) {
  std::vector<std::uint64_t> counts = dimensions(entry.die());
  std::size_t element = type_of(entry);
  // int a[2][3] is an array of 2 arrays of 3 ints: build from the inside.
  for (std::size_t i = counts.size(); i-- > 0;) {
    model::Type t;
    t.kind = tpk_array;
    t.target = element;
    t.num_elements = clamp_int(counts[i]);
    t.size_bits = clamp_int(counts[i] * static_cast<std::uint64_t>(std::max(m_file.types[element].size_bits, 0)));
    t.alignment = m_file.types[element].alignment;
    element = intern(std::move(t), kNoName, marks());
  }
  return element;
}

std::size_t DwarfTypes::function_type(dwarf::Attributes& entry, dwarf::ChildList* children) {
  model::Type t;
  t.kind = tpk_function;
  t.target = type_of(entry);
  // C++ has only prototypes; C says so per function.
  t.prototyped = entry.flag(DW_AT_prototyped, true) || m_scopes.cplusplus(entry.die());
  Marks from = marks();
  bool object = false;
  auto visit = [&](Dwarf_Die& child) {
    int tag = dwarf_tag(&child);
    if (tag == DW_TAG_unspecified_parameters) t.varargs = true;
    if (tag != DW_TAG_formal_parameter) return;
    dwarf::Attributes parameter(child);
    if (parameter.flag(DW_AT_artificial, true)) {
      // The first artificial parameter is `this`; those after it (the
      // VTT of a constructor) are not the function's either.
      if (!object) t.qualifiers = object_qualifiers(parameter);
      object = true;
      return;
    }
    model::Parameter p;
    p.type = type_of(parameter);
    p.name = m_file.texts.keep(parameter.name());
    m_pending.parameters.push_back(std::move(p));
  };
  if (children) children->for_each(visit);
  else dwarf::for_each_child(entry.die(), visit);
  return intern(std::move(t), kNoName, from);
}

void DwarfTypes::describe_type_of(dwarf::Attributes& entry, std::string& out) {
  Dwarf_Die next;
  bool typed = entry.reference(DW_AT_type, next);
  for (int step = 0; step < kMaxSteps; ++step) {
    if (!typed) {
      out += "void";
      return;
    }
    dwarf::Attributes at(next);
    int tag = at.tag();
    append_number(out, tag);
    if (tag == DW_TAG_array_type)
      for (std::uint64_t count : dimensions(at.die())) {
        out += '[';
        append_number(out, count);
        out += ']';
      }
    // Named types are compared by their scoped names.
    if (std::optional<DwarfScopes::Name> name = m_scopes.name_parts(at)) {
      out += '=';
      append_number(out, name_id(*name));
      return;
    }
    out += '>';
    if (step + 1 < kMaxSteps) typed = at.reference(DW_AT_type, next);
  }
}

void DwarfTypes::member_key(dwarf::ChildList& children, std::string& key) {
  // The data members, bases and enumerators make the type.  Member
  // functions, static members and nested types do not: each unit declares
  // the compiler-made ones and those it uses.
  children.for_each([&](Dwarf_Die& child) {
    dwarf::Attributes entry(child);
    int tag = entry.tag();
    bool is_static = entry.flag(DW_AT_external) || entry.flag(DW_AT_declaration);
    if ((tag == DW_TAG_member && !is_static) || tag == DW_TAG_inheritance) {
      const char* name = entry.name(false);
      append_number(key, tag);
      key += ':';
      if (name) key += name;
      key += ':';
      append_number(key, entry.member_offset().value_or(-1));
      key += ':';
      append_number(key, entry.unsigned_value(DW_AT_bit_size).value_or(0));
      key += ':';
      describe_type_of(entry, key);
      key += ',';
    } else if (tag == DW_TAG_enumerator) {
      const char* name = entry.name(false);
      if (name) key += name;
      key += '=';
      append_number(key, entry.signed_value(DW_AT_const_value).value_or(0));
      key += ',';
    }
  });
}

std::size_t DwarfTypes::udt(dwarf::Attributes& entry, int kind) {
  Dwarf_Die* die = entry.die();
  bool declaration = entry.flag(DW_AT_declaration);
  if (declaration) {
    // -fdebug-types-section: a type unit holds the definition.  Without
    // that unit the declaration stays one.
    Dwarf_Attribute* signature = entry.own(DW_AT_signature);
    Dwarf_Die definition;
    if (signature && dwarf_formref_die(signature, &definition)) return type(&definition);
  }
  std::optional<DwarfScopes::Name> name = m_scopes.name_parts(entry);
  std::uint64_t bytes = entry.unsigned_value(DW_AT_byte_size).value_or(0);
  dwarf::ChildList children(m_children, die);
  // The key: a number's digits and separators, built in one reused text.
  std::string& key = m_key;
  key.clear();
  std::uint64_t hash = 0;
  if (name) {
    key += declaration ? "D|" : "U|";
    append_number(key, kind);
    key += '|';
    append_number(key, name_id(*name));
    key += '|';
    append_number(key, bytes);
    key += '|';
    if (!declaration) member_key(children, key);
    hash = model::hash_text(key);
    std::uint32_t found = find_udt(key, hash);
    if (found != kNoType) {
      // Each unit declares the nested types it uses: those of this one
      // are listed too (and may refer back to it).
      note_entry(die, found);
      if (!declaration) nested_types(children);
      return found;
    }
  }
  // Members may refer back to this type: give it its place first.
  std::size_t index = add_type(model::Type());
  note_entry(die, index);
  if (name) add_udt(key, hash, index);
  if (declaration) m_declarations.push_back(index);
  model::Type t;
  t.kind = kind;
  if (name) {
    // Kept after its keyword: the tagged display name ("struct geo::Shape")
    // is the same text.
    std::string lead = std::string(udt_keyword(kind)) + ' ';
    t.name = m_scopes.spell_kept(*name, m_file.texts, lead);
    t.keyword_before_name = true;
  }
  t.size_bits = clamp_int(bytes * 8);
  Marks from = marks();
  members(children, t);
  take_lists(t, from);
  t.alignment = static_cast<int>(entry.unsigned_value(DW_AT_alignment).value_or(0));
  if (t.alignment == 0) {
    t.alignment = kind == tpk_enum ? t.size_bits / 8 : 1;
    for (const model::Member& m : m_file.members_of(t))
      if (m.offset >= 0 && m.type != model::kNone && m.type != index)
        t.alignment = std::max(t.alignment, m_file.types[m.type].alignment);
    for (const model::BaseClass& b : m_file.bases_of(t))
      if (b.type != model::kNone && b.type != index) t.alignment = std::max(t.alignment, m_file.types[b.type].alignment);
  }
  m_file.types[index] = std::move(t);
  return index;
}

void DwarfTypes::members(dwarf::ChildList& children, model::Type& out) {
  int fallback = out.kind == tpk_class ? kvx_private : kvx_public;
  Underlying underlying = out.kind == tpk_enum ? underlying_of(children.parent()) : Underlying();
  children.for_each([&](Dwarf_Die& child) {
    switch (dwarf_tag(&child)) {
      case DW_TAG_enumerator: {
        dwarf::Attributes entry(child);
        model::Enumerator e;
        e.name = m_file.texts.keep(entry.name());
        e.value = enumerator_value(entry, underlying);
        m_pending.enumerators.push_back(std::move(e));
        break;
      }
      case DW_TAG_member:
      case DW_TAG_variable: {
        dwarf::Attributes entry(child);
        m_pending.members.push_back(data_member(entry, fallback));
        break;
      }
      case DW_TAG_subprogram: {
        dwarf::Attributes entry(child);
        m_pending.member_functions.push_back(member_function(entry, fallback));
        break;
      }
      case DW_TAG_inheritance: {
        dwarf::Attributes entry(child);
        model::BaseClass b;
        b.type = type_of(entry);
        b.offset = clamp_offset(entry.member_offset().value_or(0));
        b.access = access_of(entry, fallback);
        b.is_virtual = entry.unsigned_value(DW_AT_virtuality).value_or(0) != DW_VIRTUALITY_none;
        m_pending.bases.push_back(b);
        break;
      }
      default:
        break;
    }
  });
  nested_types(children);
}

void DwarfTypes::nested_types(dwarf::ChildList& children) {
  // A nested type is listed whether anything uses it or not.
  children.for_each([&](Dwarf_Die& child) {
    if (declares_type(dwarf_tag(&child))) type(&child);
  });
}

model::Member DwarfTypes::data_member(dwarf::Attributes& entry, int fallback_access) {
  model::Member m;
  m.name = m_file.texts.keep(entry.name());
  m.type = type_of(entry);
  m.access = access_of(entry, fallback_access);
  m.artificial = entry.flag(DW_AT_artificial);
  bool is_static = entry.tag() == DW_TAG_variable || entry.flag(DW_AT_external) ||
                   entry.flag(DW_AT_declaration);
  std::int64_t at = is_static ? 0 : entry.member_offset().value_or(0);
  if (is_static) {
    m.offset = -1;
  } else if (std::optional<std::uint64_t> bits = entry.unsigned_value(DW_AT_bit_size)) {
    m.bitfield = true;
    m.bit_size = clamp_int(*bits);
    // The offset of a bit field is that of the byte holding its first bit.
    // DWARF 5 counts the bits from the start of the structure; DWARF 2 to
    // 4 from the most significant bit of a storage unit at the member's
    // byte offset, which on a little-endian target is the unit's last bit.
    std::int64_t first = at * 8;
    if (std::optional<std::uint64_t> data_bit = entry.unsigned_value(DW_AT_data_bit_offset)) {
      first = static_cast<std::int64_t>(*data_bit);
    } else if (std::optional<std::int64_t> from_top = entry.signed_value(DW_AT_bit_offset)) {
      std::uint64_t unit = entry.unsigned_value(DW_AT_byte_size)
                               .value_or(static_cast<std::uint64_t>(std::max(m_file.types[m.type].size_bits, 0) / 8));
      first = m_big_endian ? first + *from_top
                           : first + static_cast<std::int64_t>(unit * 8) - *from_top - static_cast<std::int64_t>(*bits);
    }
    m.offset = clamp_offset(std::max<std::int64_t>(first, 0) / 8);
  } else {
    m.offset = clamp_offset(at);
  }
  if (m.name && m.name.view().compare(0, 5, "_vptr") == 0) {
    m.has_vtbl_loc = true;
    m.vtbl_loc = m.offset;
  }
  return m;
}

model::MemberFunction DwarfTypes::member_function(dwarf::Attributes& entry, int fallback_access) {
  model::MemberFunction f;
  f.name = m_file.texts.keep(entry.name());
  f.type = function_type(entry);
  f.access = access_of(entry, fallback_access);
  std::uint64_t virtuality = entry.unsigned_value(DW_AT_virtuality).value_or(DW_VIRTUALITY_none);
  f.is_virtual = virtuality != DW_VIRTUALITY_none;
  f.is_pure = virtuality == DW_VIRTUALITY_pure_virtual;
  if (Dwarf_Attribute* slot = entry.own(DW_AT_vtable_elem_location)) {
    Dwarf_Op* ops = nullptr;
    std::size_t count = 0;
    if (dwarf_getlocation(slot, &ops, &count) == 0 && count == 1 && ops[0].atom == DW_OP_constu)
      f.vtbl_index = clamp_int(ops[0].number);
  }
  std::uint64_t inlining = entry.unsigned_value(DW_AT_inline).value_or(DW_INL_not_inlined);
  f.is_inline = inlining == DW_INL_inlined || inlining == DW_INL_declared_inlined;
  bool has_this = entry.has(DW_AT_object_pointer);
  if (!has_this) {
    Dwarf_Die first;
    has_this = dwarf_child(entry.die(), &first) == 0 && dwarf_tag(&first) == DW_TAG_formal_parameter &&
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
  // The first definition of each kind (enum, union, struct, class) and name.
  std::unordered_map<std::string_view, std::size_t> definitions[tpk_class - tpk_enum + 1];
  for (std::size_t i = 0; i < m_file.types.size(); ++i) {
    const model::Type& t = m_file.types[i];
    if (t.kind >= tpk_enum && t.kind <= tpk_class && t.name && t.size_bits > 0)
      definitions[t.kind - tpk_enum].emplace(t.name.view(), i);
  }
  std::vector<bool> declaration(m_file.types.size(), false);
  for (std::size_t d : m_declarations) {
    declaration[d] = true;
    const model::Type& t = m_file.types[d];
    if (!t.name || t.kind < tpk_enum || t.kind > tpk_class) continue;
    auto found = definitions[t.kind - tpk_enum].find(t.name.view());
    if (found != definitions[t.kind - tpk_enum].end()) remap[d] = found->second;
  }
  auto fix = [&](std::size_t& index) {
    if (index != model::kNone) index = remap[index];
  };
  for (model::Type& t : m_file.types) {
    fix(t.target);
    fix(t.owner);
  }
  for (model::Member& m : m_file.members) fix(m.type);
  for (model::MemberFunction& m : m_file.member_functions) fix(m.type);
  for (model::BaseClass& b : m_file.bases) fix(b.type);
  for (model::Parameter& p : m_file.parameters) fix(p.type);
  for (model::Symbol& s : m_file.symbols) fix(s.type);
  for (std::size_t i = 0; i < m_file.types.size(); ++i) {
    model::Type& t = m_file.types[i];
    if (t.kind >= tpk_enum && t.kind <= tpk_class && !t.name) t.name = model::TextRef("<unnamed>");
    if (t.kind >= tpk_enum && t.kind <= tpk_class && !declaration[i]) m_file.udts.push_back(i);
    if (t.kind == tpk_typedef) m_file.typedefs.push_back(i);
  }
  m_file.unnamed_derived = m_cplusplus ? model::ObjectFile::UnnamedDerived::kPlain
                                        : model::ObjectFile::UnnamedDerived::kTagged;
}

}  // namespace elf
}  // namespace objscope
