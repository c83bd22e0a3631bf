// Type queries over a file's types: handles, qualifier and typedef
// stripping, display names, the derived types of the map_type operations,
// and the name table of UDT and typedef names.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "model/ObjectModel.h"

namespace objscope {

class TypeCatalog {
 public:
  explicit TypeCatalog(const model::ObjectFile& file);

  // The type of a handle (file types first, then types made by map_type_*),
  // or null.
  const model::Type* find(std::uint64_t handle) const;
  std::size_t index_of(std::uint64_t handle) const;  // kNone when unknown
  std::uint64_t handle_of(std::size_t index) const;  // 0 for kNone
  const model::Type* at(std::size_t index) const;    // null for kNone

  std::size_t skip_qualifiers(std::size_t index) const;
  std::size_t strip(std::size_t index) const;        // qualifiers and typedefs
  int kind(std::size_t index) const;                 // 0 for kNone
  int base_kind(std::size_t index) const;            // kind after qualifiers
  int encoding(std::size_t index) const;             // of a base type after qualifiers
  unsigned int qualifiers(std::size_t index) const;  // gathered before any typedef

  const char* display_name(std::size_t index, bool tagged);
  std::size_t by_code(int code);
  std::size_t pointer_to(std::size_t index);
  std::size_t qualified(std::size_t index, unsigned int qualifier);
  std::size_t without_qualifiers(std::size_t index) const;

  // Name table.
  int name_id(const char* name) const;
  int name_id_of(std::size_t type_index) const;
  int num_names() const;
  const char* name(int id) const;

 private:
  std::string spell(std::size_t index, bool tagged, const std::string& inner, unsigned int pending, int depth,
                    int& budget) const;
  std::string mark(const model::Type& type) const;  // "*", "&", "Class::*"
  // A type that is no declarator, after `pending` qualifiers and before
  // the declarator `inner`.
  std::string base_spelling(const model::Type& type, bool tagged, unsigned int pending,
                            const std::string& inner) const;
  static std::string spelling(unsigned int pending, std::string_view keyword, std::string_view base,
                              const std::string& inner);
  // The keyword that leads the tagged spelling of a type whose plain one is
  // that spelling without it ("struct X *", "X *"), else null.
  const char* leading_keyword(std::size_t index) const;
  std::size_t add(model::Type type);
  void index_derived(std::size_t index);
  // The derived-type index and the name table are made when first used.
  void index_all_derived();
  void list_names() const;

  const model::ObjectFile& m_file;
  // The file's types (fixed once it is loaded), then those made on request,
  // counted here: a deque measures its size in several steps.
  const std::size_t m_file_types;
  std::size_t m_count;
  std::deque<model::Type> m_made;  // types made on request; stable addresses
  // Display names by type index, plain [0] and tagged [1] (null until
  // asked for), each text kept once (in a C++ file both spellings agree),
  // with the number of types a whole spelling spelled and how deep it went,
  // so that it can stand for the same spelling inside another.
  struct Kept {
    const char* text = nullptr;
    std::uint16_t types = 0;  // 0: cut short, or not spelled
    std::uint8_t height = 0;
    bool names_udt = false;   // it spells an enum, union, struct or class
  };
  // The Kept of every type in one form, texts and measures apart (twelve
  // bytes a type, not sixteen: a large C++ file has hundreds of thousands).
  class KeptTable {
   public:
    std::size_t size() const { return m_texts.size(); }
    void resize(std::size_t size) {
      m_texts.resize(size);
      m_measures.resize(size);
    }
    const char* text(std::size_t index) const { return m_texts[index]; }
    Kept operator[](std::size_t index) const {
      const Measure& m = m_measures[index];
      return Kept{m_texts[index], m.types, m.height, m.names_udt};
    }
    void set(std::size_t index, const Kept& kept) {
      m_texts[index] = kept.text;
      m_measures[index] = Measure{kept.types, kept.height, kept.names_udt};
    }

   private:
    struct Measure {
      std::uint16_t types;
      std::uint8_t height;
      bool names_udt;
    };
    static_assert(sizeof(Measure) == 4, "a measure takes four bytes");
    std::vector<const char*> m_texts;
    std::vector<Measure> m_measures;
  };
  KeptTable m_display[2];
  model::TextPool m_spellings;
  mutable int m_deepest = 0;  // the deepest level the spelling under way reached
  // Whether it spelled an enum, union, struct or class, the only types
  // whose tagged and plain spellings differ.
  mutable bool m_spelled_udt = false;
  // The first pointer and qualified type of each (kind, target, qualifiers),
  // so pointer_to and qualified need not scan every type.
  std::map<std::tuple<int, std::size_t, unsigned int>, std::size_t> m_derived;
  bool m_derived_indexed = false;
  mutable std::vector<const char*> m_names;  // the types' own name texts
  mutable std::unordered_map<std::string_view, int> m_name_ids;
  mutable bool m_names_listed = false;
};

// The keyword of an enum, union, struct or class kind ("struct").
const char* udt_keyword(int kind);
// The spelling of a base-type code ("int", "unsigned char"), null for
// codes outside the table.
const char* base_type_name(int code);
// Its usual size in bits (0 for void and unknown codes).
int base_type_size_bits(int code);

}  // namespace objscope
