// Checked access to DWARF entries: an attribute that is present but does
// not read (a reference or string offset outside its section, a bad form)
// fails the read instead of passing for an absent one.
#pragma once

#include <dwarf.h>
#include <elfutils/libdw.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace objscope {
namespace elf {
namespace dwarf {

// Throws LoadError(kvx_err_bad_object) naming the entry and libdw's reason.
[[noreturn]] void bad(Dwarf_Die* die, const std::string& what);

// DW_AT_name (followed through the out-of-line definition and abstract-origin
// links to the declaring entry when `integrate`); null when absent.
const char* name(Dwarf_Die* die, bool integrate = true);
// DW_AT_linkage_name (or the older MIPS spelling), else DW_AT_name.
const char* linkage_name(Dwarf_Die* die);
std::optional<std::uint64_t> unsigned_value(Dwarf_Die* die, unsigned int attribute);
std::optional<std::int64_t> signed_value(Dwarf_Die* die, unsigned int attribute);
bool flag(Dwarf_Die* die, unsigned int attribute, bool integrate = false);
// The entry an attribute refers to; false when the attribute is absent.
bool reference(Dwarf_Die* die, unsigned int attribute, Dwarf_Die& target, bool integrate = false);
// A member offset: a constant, or a DW_OP_plus_uconst / DW_OP_constu
// expression.
std::optional<std::int64_t> member_offset(Dwarf_Die* die);

// The same answers for an attribute already found (null: absent), `die`
// its entry.
const char* read_name(Dwarf_Die* die, Dwarf_Attribute* attribute, const char* what);
std::optional<std::uint64_t> read_unsigned(Dwarf_Die* die, Dwarf_Attribute* a, unsigned int attribute);
std::optional<std::int64_t> read_signed(Dwarf_Die* die, Dwarf_Attribute* a, unsigned int attribute);
bool read_flag(Dwarf_Die* die, Dwarf_Attribute* a, unsigned int attribute);
bool read_reference(Dwarf_Die* die, Dwarf_Attribute* a, Dwarf_Die& target);
std::optional<std::int64_t> read_member_offset(Dwarf_Die* die, Dwarf_Attribute* a);

// Identifies an entry in .debug_info or in the .debug_types of DWARF 4,
// whose offsets overlap those of .debug_info.
std::uint64_t entry_key(Dwarf_Die* die);

// Calls `visit(child)` for each child of `parent`, checking that the
// entries follow one another.
template <class Visit>
void for_each_child(Dwarf_Die* parent, Visit visit) {
  Dwarf_Die child;
  int status = dwarf_child(parent, &child);
  if (status < 0) bad(parent, "its children do not read");
  Dwarf_Off last = dwarf_dieoffset(parent);
  while (status == 0) {
    Dwarf_Off here = dwarf_dieoffset(&child);
    if (here <= last) bad(parent, "its children run backwards");
    last = here;
    if (dwarf_tag(&child) == DW_TAG_invalid) bad(&child, "its abbreviation does not read");
    visit(child);
    status = dwarf_siblingof(&child, &child);
    if (status < 0) bad(parent, "a sibling does not read");
  }
}

// The children of one entry, kept on a stack by the first walk over them so
// that later walks take them from there instead of stepping through the
// entries again (each step reads the entry's attributes to find its
// sibling).  Lists that share a stack nest: one made while another is alive
// ends before it.
class ChildList {
 public:
  static constexpr std::size_t kKeptChildren = 128;  // the stack's room kept between outermost lists

  ChildList(std::vector<Dwarf_Die>& stack, Dwarf_Die* parent) : m_stack(stack), m_parent(*parent) {}
  ~ChildList() {
    if (!m_started) return;
    if (m_stack.size() > m_begin) m_stack.resize(m_begin);
    // The children of a large entry (an enum of thousands) leave no large
    // stack behind the outermost list.
    if (m_begin == 0 && m_stack.capacity() > kKeptChildren) std::vector<Dwarf_Die>().swap(m_stack);
  }
  ChildList(const ChildList&) = delete;
  ChildList& operator=(const ChildList&) = delete;

  Dwarf_Die* parent() { return &m_parent; }

  // Calls `visit(child)` for each child, as for_each_child does.
  template <class Visit>
  void for_each(Visit visit) {
    if (!m_read) {
      m_started = true;
      m_begin = m_stack.size();
      for_each_child(&m_parent, [&](Dwarf_Die& child) {
        m_stack.push_back(child);  // before the visit: the lists it makes go above
        visit(child);
      });
      m_read = true;
      m_end = m_stack.size();
      return;
    }
    for (std::size_t i = m_begin; i < m_end; ++i) {
      Dwarf_Die child = m_stack[i];  // the stack may grow while the child is visited
      visit(child);
    }
  }

 private:
  std::vector<Dwarf_Die>& m_stack;
  Dwarf_Die m_parent;
  bool m_started = false, m_read = false;
  std::size_t m_begin = 0, m_end = 0;
};

// Bounds the nesting of entries and of type references.
class DepthGuard {
 public:
  DepthGuard(int& depth, Dwarf_Die* die);
  ~DepthGuard() { --m_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& m_depth;
};

constexpr int kMaxDepth = 200;

}  // namespace dwarf
}  // namespace elf
}  // namespace objscope
