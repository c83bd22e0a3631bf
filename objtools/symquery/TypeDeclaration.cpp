#include "TypeDeclaration.h"

#include <vector>

namespace {

// Member access: the reader's values 0, 1 and 2, in the order of the passes.
const char* const kAccessWords[] = {"public", "protected", "private"};

const char kUnnamed[] = "<unnamed>";
const char kMemberIndent[] = "    ";

std::string text_or_empty(const char* text) { return text ? text : ""; }

// One member as a pass over the members sees it.
struct Member {
  const char* name;
  kvx_type type;
  int access;
};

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

typedef bool (*MemberGetter)(kvx::Ckvx_type_package&, kvx_type, int, Member&);

class TypePrinter {
 public:
  explicit TypePrinter(const TypeRef& root) : m_root(root) {}

  std::string declaration(kvx_type type, const std::string& indent) {
    TypeRef ref = m_root;
    ref.type = type;
    std::string name = text_or_empty(m_root.type_package->get_type_name(type));
    const char* keyword = ref.is_class() ? "class " : ref.is_struct() ? "struct " : ref.is_union() ? "union " : nullptr;
    if (!keyword) return indent + name;
    if (is_being_expanded(type) || m_path.size() >= static_cast<std::size_t>(kMaxTypeNesting) ||
        m_bodies >= kMaxTypeBodies)
      return indent + keyword + name;

    ++m_bodies;
    m_path.push_back(type);
    std::string body = keyword;
    if (name != kUnnamed) body += name + " ";
    body += "{\n";
    members(body, type, indent, &data_member, ";\n");
    body += "\n";
    members(body, type, indent, &member_function, "();\n");
    body += indent + "}";
    m_path.pop_back();
    return indent + body;
  }

 private:
  void members(std::string& body, kvx_type type, const std::string& indent, MemberGetter getter,
               const char* ending) {
    kvx::Ckvx_type_package& package = *m_root.type_package;
    for (int access = 0; access < 3; ++access) {
      bool header = false;
      Member member{nullptr, 0, 0};
      for (int index = 0; getter(package, type, index, member); ++index) {
        if (member.access != access) continue;
        if (!header) {
          body += std::string("  ") + kAccessWords[access] + ":\n";
          header = true;
        }
        body += declaration(member.type, indent + kMemberIndent) + " " + text_or_empty(member.name) + ending;
      }
    }
  }

  bool is_being_expanded(kvx_type type) const {
    for (kvx_type open : m_path)
      if (open == type) return true;
    return false;
  }

  TypeRef m_root;
  std::vector<kvx_type> m_path;  // the types whose bodies are being written
  int m_bodies = 0;              // bodies spelled out so far
};

}  // namespace

std::string type_declaration(const TypeRef& type, const std::string& indent) {
  if (!type.type_package) return indent;
  return TypePrinter(type).declaration(type.type, indent);
}
