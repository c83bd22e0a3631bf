/*
 * Prints a type by walking it recursively and sending each piece of text to a sink. declaration()
 * writes one type and calls members() for its body, which calls declaration() again for each
 * member's type. Data members come first, then a blank line, then member functions, each group
 * sorted by access. The list of open types and the count of bodies stop endless or exploding
 * recursion, and a refused write unwinds the whole walk through false results.
 */
#include "TypeDeclaration.h"

#include <vector>

namespace {

// Member access: the reader's values 0, 1 and 2, in the order of the passes.
const char* const kAccessWords[] = {"public", "protected", "private"};

// A type with this name is printed without one, as in "struct {".
const char kUnnamed[] = "<unnamed>";
const char kMemberIndent[] = "    ";

std::string_view text_or_empty(const char* text) { return text ? text : ""; }

// One member as a pass over the members sees it.
struct Member {
  const char* name;
  kvx_type type;
  int access;
};

// Keeps the three values the printer needs and drops the rest. The result is false when there is
// no member at `index`, which ends the caller's loop.
bool data_member(kvx::Ckvx_type_package& package, kvx_type type, int index, Member& member) {
  int offset, bit_size, vtbl_loc;
  bool is_bitfield, further, has_vtbl_loc;
  return package.get_mdata(type, index, member.name, member.type, offset, member.access, is_bitfield, further,
                           bit_size, has_vtbl_loc, vtbl_loc);
}

bool member_function(kvx::Ckvx_type_package& package, kvx_type type, int index, Member& member) {
  int vtbl_index;
  bool is_inline, is_virtual, is_pure, is_static;
  return package.get_mfunc(type, index, member.name, member.type, member.access, vtbl_index, is_inline,
                           is_virtual, is_pure, is_static);
}

// One signature for both getters lets members() serve data and functions alike.
typedef bool (*MemberGetter)(kvx::Ckvx_type_package&, kvx_type, int, Member&);

// Writes a declaration to a sink as it walks the type; every write that the
// sink refuses ends the walk.
class TypePrinter {
 public:
  TypePrinter(const TypeRef& root, DeclarationSink& sink) : m_root(root), m_sink(sink) {}

  bool declaration(kvx_type type, const std::string& indent) {
    TypeRef ref = m_root;
    // The copy keeps the root's package, so the kind of any nested type can be asked.
    ref.type = type;
    const std::string_view name = text_or_empty(m_root.type_package->get_type_name(type));
    const char* keyword = ref.is_class() ? "class " : ref.is_struct() ? "struct " : ref.is_union() ? "union " : nullptr;
    if (!m_sink.write(indent)) return false;
    // Types other than classes, structures and unions are just their name, for example "int *".
    if (!keyword) return m_sink.write(name);
    // The root is checked with an empty path, so bodies nest at most 32 deep: a type met with 32
    // open ones gets only keyword and name.
    if (is_being_expanded(type) || m_path.size() >= static_cast<std::size_t>(kMaxTypeNesting) ||
        m_bodies >= kMaxTypeBodies)
      return m_sink.write(keyword) && m_sink.write(name);

    ++m_bodies;
    m_path.push_back(type);
    // The && chain skips everything after the first refused write, yet the pop below still runs
    // and keeps the path balanced.
    const bool written = m_sink.write(keyword) && (name == kUnnamed || (m_sink.write(name) && m_sink.write(" "))) &&
                         m_sink.write("{\n") && members(type, indent, &data_member, ";\n") && m_sink.write("\n") &&
                         members(type, indent, &member_function, "();\n") && m_sink.write(indent) &&
                         m_sink.write("}");
    m_path.pop_back();
    return written;
  }

 private:
  bool members(kvx_type type, const std::string& indent, MemberGetter getter, const char* ending) {
    kvx::Ckvx_type_package& package = *m_root.type_package;
    const std::string member_indent = indent + kMemberIndent;
    // One pass per access value groups the members while keeping the reader's order within a
    // group.
    for (int access = 0; access < 3; ++access) {
      bool header = false;
      Member member{nullptr, 0, 0};
      for (int index = 0; getter(package, type, index, member); ++index) {
        if (member.access != access) continue;
        // Written only once a matching member turns up, so empty groups leave no header. Its two
        // blanks do not grow with nesting.
        if (!header) {
          if (!m_sink.write("  ") || !m_sink.write(kAccessWords[access]) || !m_sink.write(":\n")) return false;
          header = true;
        }
        if (!declaration(member.type, member_indent) || !m_sink.write(" ") ||
            !m_sink.write(text_or_empty(member.name)) || !m_sink.write(ending))
          return false;
      }
    }
    return true;
  }

  bool is_being_expanded(kvx_type type) const {
    for (kvx_type open : m_path)
      if (open == type) return true;
    return false;
  }

  TypeRef m_root;
  DeclarationSink& m_sink;
  std::vector<kvx_type> m_path;  // the types whose bodies are being written
  // Unlike the path, this never shrinks, so it bounds the whole declaration.
  int m_bodies = 0;              // bodies spelled out so far
};

class TextSink : public DeclarationSink {
 public:
  bool write(std::string_view text) override {
    m_text += text;
    return true;
  }
  std::string m_text;
};

}  // namespace

bool write_type_declaration(const TypeRef& type, const std::string& indent, DeclarationSink& sink) {
  // Without a type package no name can be read, so only the indent is written.
  if (!type.type_package) return sink.write(indent);
  return TypePrinter(type, sink).declaration(type.type, indent);
}

std::string type_declaration(const TypeRef& type, const std::string& indent) {
  TextSink sink;
  write_type_declaration(type, indent, sink);
  return std::move(sink.m_text);
}
