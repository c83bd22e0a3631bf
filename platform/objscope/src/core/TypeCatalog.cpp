#include "core/TypeCatalog.h"

#include <algorithm>
#include <cstring>

#include "kvx/kvx_common.h"
#include "model/Handles.h"

namespace objscope {

namespace {

struct BaseType {
  int code;
  const char* name;
  int size_bits;
};

const BaseType kBaseTypes[] = {
    {kvx_code_void, "void", 0},
    {kvx_code_bool, "bool", 8},
    {kvx_code_char, "char", 8},
    {kvx_code_schar, "signed char", 8},
    {kvx_code_uchar, "unsigned char", 8},
    {kvx_code_short, "short", 16},
    {kvx_code_ushort, "unsigned short", 16},
    {kvx_code_int, "int", 32},
    {kvx_code_uint, "unsigned int", 32},
    {kvx_code_long, "long", 64},
    {kvx_code_ulong, "unsigned long", 64},
    {kvx_code_long_long, "long long", 64},
    {kvx_code_ulong_long, "unsigned long long", 64},
    {kvx_code_float, "float", 32},
    {kvx_code_double, "double", 64},
    {kvx_code_long_double, "long double", 128},
    {kvx_code_wchar, "wchar_t", 32},
    {kvx_code_char16, "char16_t", 16},
    {kvx_code_char32, "char32_t", 32},
};

struct QualifierWord {
  unsigned int bit;
  const char* word;
};

const QualifierWord kQualifierWords[] = {
    {model::kConst, "const"},   {model::kVolatile, "volatile"}, {model::kRestrict, "restrict"},
    {model::kIoport, "ioport"}, {model::kOnchip, "onchip"},     {model::kFar, "far"},
    {model::kNear, "near"},
};

const char* kUdtKeywords[] = {"enum", "union", "struct", "class"};  // tpk_enum .. tpk_class

// Display names of deeply nested declarators are cut off here; the loader
// keeps composition acyclic, so this only bounds absurdly deep chains.
constexpr int kMaxSpellDepth = 64;
// Types shared in a DAG (a function whose parameters are functions whose
// parameters ...) could make a spelling exponentially long: one display
// name spells at most this many types, then writes "...".
constexpr int kMaxSpelledTypes = 4096;

bool is_udt(int kind) { return kind >= tpk_enum && kind <= tpk_class; }

// Kinds spelled as a declarator around the type they lead to.
bool declares(int kind) {
  return kind == tpk_pointer || kind == tpk_reference || kind == tpk_ptm || kind == tpk_qualified ||
         kind == tpk_array || kind == tpk_function;
}

std::string qualifier_words(unsigned int bits) {
  std::string out;
  for (const QualifierWord& q : kQualifierWords) {
    if (bits & q.bit) {
      if (!out.empty()) out += ' ';
      out += q.word;
    }
  }
  return out;
}

}  // namespace

const char* udt_keyword(int kind) { return kUdtKeywords[kind - tpk_enum]; }

const char* base_type_name(int code) {
  for (const BaseType& b : kBaseTypes)
    if (b.code == code) return b.name;
  return nullptr;
}

int base_type_size_bits(int code) {
  for (const BaseType& b : kBaseTypes)
    if (b.code == code) return b.size_bits;
  return 0;
}

TypeCatalog::TypeCatalog(const model::ObjectFile& file)
    : m_file(file), m_file_types(file.types.size()), m_count(m_file_types) {}

void TypeCatalog::list_names() const {
  if (m_names_listed) return;
  m_names_listed = true;
  auto add_name = [this](std::size_t type_index) {
    const model::Type& t = m_file.types[type_index];
    if (!t.name || m_name_ids.count(t.name.view())) return;
    m_name_ids.emplace(t.name.view(), static_cast<int>(m_names.size()));
    m_names.push_back(t.name.c_str());
  };
  for (std::size_t i : m_file.udts) add_name(i);
  for (std::size_t i : m_file.typedefs) add_name(i);
}

void TypeCatalog::index_all_derived() {
  if (m_derived_indexed) return;
  m_derived_indexed = true;
  for (std::size_t i = 0, n = m_count; i < n; ++i) index_derived(i);
}

void TypeCatalog::index_derived(std::size_t index) {
  const model::Type* t = at(index);
  if (t && t->kind == tpk_pointer) m_derived.emplace(std::make_tuple(tpk_pointer, t->target, 0u), index);
  if (t && t->kind == tpk_qualified) m_derived.emplace(std::make_tuple(tpk_qualified, t->target, t->qualifiers), index);
}

const model::Type* TypeCatalog::at(std::size_t index) const {
  if (index < m_file_types) return &m_file.types[index];
  if (index < m_count) return &m_made[index - m_file_types];
  return nullptr;
}

std::size_t TypeCatalog::index_of(std::uint64_t handle) const {
  std::size_t i = handles::decode(handle, handles::kTypeTag, m_count);
  return i == handles::kInvalid ? model::kNone : i;
}

const model::Type* TypeCatalog::find(std::uint64_t handle) const { return at(index_of(handle)); }

std::uint64_t TypeCatalog::handle_of(std::size_t index) const {
  return at(index) ? handles::type(index) : 0;
}

std::size_t TypeCatalog::skip_qualifiers(std::size_t index) const {
  for (int guard = 0; guard < kMaxSpellDepth; ++guard) {
    const model::Type* t = at(index);
    if (!t || t->kind != tpk_qualified) return index;
    index = t->target;
  }
  return model::kNone;
}

std::size_t TypeCatalog::strip(std::size_t index) const {
  for (int guard = 0; guard < kMaxSpellDepth; ++guard) {
    const model::Type* t = at(index);
    if (!t || (t->kind != tpk_qualified && t->kind != tpk_typedef)) return index;
    index = t->target;
  }
  return model::kNone;
}

int TypeCatalog::kind(std::size_t index) const {
  const model::Type* t = at(index);
  return t ? t->kind : tpk_none;
}

int TypeCatalog::base_kind(std::size_t index) const { return kind(skip_qualifiers(index)); }

int TypeCatalog::encoding(std::size_t index) const {
  const model::Type* t = at(skip_qualifiers(index));
  return t && t->kind == tpk_base ? t->encoding : 0;
}

unsigned int TypeCatalog::qualifiers(std::size_t index) const {
  unsigned int bits = 0;
  for (int guard = 0; guard < kMaxSpellDepth; ++guard) {
    const model::Type* t = at(index);
    if (!t || t->kind != tpk_qualified) break;
    bits |= t->qualifiers;
    index = t->target;
  }
  return bits;
}

std::string TypeCatalog::base_spelling(const model::Type& type, bool tagged, unsigned int pending,
                                       const std::string& inner) const {
  // The type's own words, those of the qualifiers before them, the
  // declarator after them, each part a space apart; in one string.
  std::string_view keyword, base;
  if (is_udt(type.kind)) {
    m_spelled_udt = true;
    if (tagged) keyword = kUdtKeywords[type.kind - tpk_enum];
    base = type.name ? type.name.view() : "<unnamed>";
  } else if (type.name) {
    base = type.name.view();
  } else if (type.kind == tpk_void) {
    base = "void";
  } else if (type.kind == tpk_base && base_type_name(type.encoding)) {
    base = base_type_name(type.encoding);
  } else {
    base = "<unknown type>";
  }
  return spelling(pending, keyword, base, inner);
}

std::string TypeCatalog::spelling(unsigned int pending, std::string_view keyword, std::string_view base,
                                  const std::string& inner) {
  std::string qualifiers = pending ? qualifier_words(pending) : std::string();
  std::string out;
  out.reserve(qualifiers.size() + keyword.size() + base.size() + inner.size() + 3);
  if (pending) out.append(qualifiers).append(1, ' ');
  if (!keyword.empty()) out.append(keyword).append(1, ' ');
  out.append(base);
  if (!inner.empty()) out.append(1, ' ').append(inner);
  return out;
}

std::string TypeCatalog::mark(const model::Type& type) const {
  if (type.kind == tpk_reference) return "&";
  const model::Type* owner = type.kind == tpk_ptm ? at(type.owner) : nullptr;
  if (owner) return std::string(owner->name ? owner->name.c_str() : "<unnamed>") + "::*";
  return "*";
}

std::string TypeCatalog::spell(std::size_t index, bool tagged, const std::string& inner, unsigned int pending,
                               int depth, int& budget) const {
  // `pending` holds the qualifiers met on the way down that apply to this
  // type: those of a qualified array belong to its elements, so GCC's
  // const array of const char is "const char [4]".
  const model::Type* t = at(index);
  m_deepest = std::max(m_deepest, depth);
  if (!t) return spelling(pending, {}, "void", inner);
  if (depth > kMaxSpellDepth || --budget < 0) return spelling(0, {}, "...", inner);
  switch (t->kind) {
    case tpk_pointer:
    case tpk_reference:
    case tpk_ptm: {
      // "int * const p": the qualifiers of a pointer follow its mark.
      std::string declarator =
          mark(*t) + (pending ? " " + qualifier_words(pending) + (inner.empty() ? "" : " " + inner) : inner);
      int pointee = base_kind(t->target);
      if (pointee == tpk_array || pointee == tpk_function) declarator = "(" + declarator + ")";
      return spell(t->target, tagged, declarator, 0, depth + 1, budget);
    }
    case tpk_qualified:
      return spell(t->target, tagged, inner, pending | t->qualifiers, depth + 1, budget);
    case tpk_array: {
      std::string bound = "[" + (t->num_elements > 0 ? std::to_string(t->num_elements) : "") + "]";
      return spell(t->target, tagged, inner + bound, pending, depth + 1, budget);
    }
    case tpk_function: {
      std::string list = "(";
      model::Span<model::Parameter> parameters = m_file.parameters_of(*t);
      for (std::size_t p = 0; p < parameters.size(); ++p) {
        if (p) list += ", ";
        // A parameter is spelled as its type's display name: a kept one
        // serves when spelling it here would give the same text.
        std::size_t type = parameters[p].type;
        const Kept kept = type < m_display[tagged].size() ? m_display[tagged][type] : Kept();
        if (kept.text && kept.types > 0 && budget >= kept.types && depth + 1 + kept.height <= kMaxSpellDepth) {
          list += kept.text;
          budget -= kept.types;
          m_deepest = std::max(m_deepest, depth + 1 + kept.height);
          m_spelled_udt = m_spelled_udt || kept.names_udt;
        } else {
          list += spell(type, tagged, "", 0, depth + 1, budget);
        }
      }
      if (t->varargs) list += parameters.empty() ? "..." : ", ...";
      if (parameters.empty() && !t->varargs && t->prototyped) list += "void";
      list += ")";
      if (t->qualifiers) list += " " + qualifier_words(t->qualifiers);  // int (void) const
      return spell(t->target, tagged, inner + list, 0, depth + 1, budget);
    }
    default:
      return base_spelling(*t, tagged, pending, inner);
  }
}

const char* TypeCatalog::display_name(std::size_t index, bool tagged) {
  const model::Type* t = at(index);
  if (!t) return nullptr;
  auto given = m_file.given_display_names.find(index);
  if (given != m_file.given_display_names.end()) {
    model::TextRef text = tagged ? given->second.tagged : given->second.plain;
    if (text) return text.c_str();
  }
  for (KeptTable& known : m_display)
    if (index >= known.size()) known.resize(m_count);
  if (const char* known = m_display[tagged].text(index)) return known;
  Kept kept;
  if (tagged && t->keyword_before_name && is_udt(t->kind)) {
    // The name's text follows its keyword: "struct " and the name is the
    // spelling of one type.
    kept.text = t->name.c_str() - (std::strlen(udt_keyword(t->kind)) + 1);
    kept.types = 1;
    kept.names_udt = true;
  } else if (t->name && !declares(t->kind) && !(tagged && is_udt(t->kind))) {
    // A named type that is no declarator is spelled as its name (a UDT
    // without its keyword).
    kept.text = t->name.c_str();
    kept.types = 1;
    kept.names_udt = is_udt(t->kind);
    if (!kept.names_udt && !m_display[!tagged].text(index)) m_display[!tagged].set(index, kept);
  } else if (const char* keyword = tagged || given != m_file.given_display_names.end() ? nullptr
                                                                                     : leading_keyword(index)) {
    // "X *" is "struct X *" without its keyword: the tail of that text.
    const char* whole = display_name(index, true);
    std::size_t size = std::strlen(keyword);
    if (std::strncmp(whole, keyword, size) == 0 && whole[size] == ' ') {
      kept = m_display[1][index];
      kept.text = whole + size + 1;
    }
  }
  if (!kept.text) {
    int budget = kMaxSpelledTypes;
    m_deepest = 0;
    m_spelled_udt = false;
    std::string spelled = spell(index, tagged, "", 0, 0, budget);
    // Most types are named by their spelling: the name's own text serves.
    kept.text = t->name && t->name.view() == spelled ? t->name.c_str() : m_spellings.keep(spelled).c_str();
    // What the spelling took, when it is whole (not cut short).
    if (budget >= 0 && m_deepest <= kMaxSpellDepth) {
      kept.types = static_cast<std::uint16_t>(kMaxSpelledTypes - budget);
      kept.height = static_cast<std::uint8_t>(m_deepest);
      kept.names_udt = m_spelled_udt;
      // Without a UDT the other spelling is the same text.
      if (!m_spelled_udt && !m_display[!tagged].text(index)) m_display[!tagged].set(index, kept);
    }
  }
  m_display[tagged].set(index, kept);
  return kept.text;
}

const char* TypeCatalog::leading_keyword(std::size_t index) const {
  // Pointers, references, pointers to members and arrays spell their
  // declarators after the type they lead to; qualifiers on that type come
  // before its keyword ("const struct X *"), those of a pointer after its
  // mark ("struct X * const").
  unsigned int pending = 0;
  for (int depth = 0; depth <= kMaxSpellDepth; ++depth) {
    const model::Type* t = at(index);
    if (!t) return nullptr;
    switch (t->kind) {
      case tpk_pointer:
      case tpk_reference:
      case tpk_ptm:
        pending = 0;
        break;
      case tpk_qualified:
        pending |= t->qualifiers;
        break;
      case tpk_array:
        break;
      case tpk_enum:
      case tpk_union:
      case tpk_struct:
      case tpk_class:
        return depth > 0 && !pending ? udt_keyword(t->kind) : nullptr;
      default:
        return nullptr;
    }
    index = t->target;
  }
  return nullptr;
}

std::size_t TypeCatalog::add(model::Type type) {
  if (m_count >= handles::kMaxObjects) return model::kNone;
  m_made.push_back(std::move(type));
  ++m_count;
  if (m_derived_indexed) index_derived(m_count - 1);
  return m_count - 1;
}

std::size_t TypeCatalog::by_code(int code) {
  const char* name = base_type_name(code);
  if (!name) return model::kNone;
  int kind = code == kvx_code_void ? tpk_void : tpk_base;
  // A type of the code's own spelling first: _Float32 has the code of
  // float, but is not what code asks for when a float is there too.
  std::size_t any = model::kNone;
  for (std::size_t i = 0, n = m_count; i < n; ++i) {
    const model::Type* t = at(i);
    if (t->kind != kind || (kind == tpk_base && t->encoding != code)) continue;
    if (kind == tpk_void || (t->name && t->name.view() == name)) return i;
    if (any == model::kNone) any = i;
  }
  if (any != model::kNone) return any;
  model::Type made;
  made.kind = kind;
  made.encoding = kind == tpk_base ? code : 0;
  made.name = model::TextRef(name);  // the table's own text
  made.size_bits = base_type_size_bits(code);
  made.alignment = made.size_bits / 8;
  return add(std::move(made));
}

std::size_t TypeCatalog::pointer_to(std::size_t index) {
  if (!at(index)) return model::kNone;
  index_all_derived();
  auto found = m_derived.find(std::make_tuple(tpk_pointer, index, 0u));
  if (found != m_derived.end()) return found->second;
  model::Type made;
  made.kind = tpk_pointer;
  made.target = index;
  made.size_bits = 64;
  made.alignment = 8;
  return add(std::move(made));
}

std::size_t TypeCatalog::qualified(std::size_t index, unsigned int qualifier) {
  const model::Type* base = at(index);
  if (!base) return model::kNone;
  index_all_derived();
  auto found = m_derived.find(std::make_tuple(tpk_qualified, index, qualifier));
  if (found != m_derived.end()) return found->second;
  model::Type made;
  made.kind = tpk_qualified;
  made.target = index;
  made.qualifiers = qualifier;
  made.size_bits = base->size_bits;
  made.alignment = base->alignment;
  return add(std::move(made));
}

std::size_t TypeCatalog::without_qualifiers(std::size_t index) const {
  return skip_qualifiers(index);
}

int TypeCatalog::name_id(const char* name) const {
  if (!name) return -1;
  list_names();
  auto found = m_name_ids.find(name);
  return found == m_name_ids.end() ? -1 : found->second;
}

int TypeCatalog::name_id_of(std::size_t type_index) const {
  const model::Type* t = at(type_index);
  return t && t->name ? name_id(t->name.c_str()) : -1;
}

int TypeCatalog::num_names() const {
  list_names();
  return static_cast<int>(m_names.size());
}

const char* TypeCatalog::name(int id) const {
  list_names();
  return id >= 0 && static_cast<std::size_t>(id) < m_names.size() ? m_names[id] : nullptr;
}

}  // namespace objscope
