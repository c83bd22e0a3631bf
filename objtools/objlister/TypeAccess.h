// The type package as the dump reads it.  The reader may give a file without
// a type package; every query then answers none (no name, size 0, no
// members), so the dump still runs to its end.
#pragma once

#include "kvx/kvx.h"

namespace objlister {

// Puts a null check in front of the type queries of one package, so that callers need no test of
// their own. The indexed queries for parameters, data members, member functions and base classes
// clear the caller's output, fill it from the package and return whether there was an entry.
// Callers count the index up from 0 and stop at the first false, which is also how a missing
// package ends their loops at once. The package pointer set by reset is the only state.
class TypeAccess {
 public:
  // Only the pointer is stored and nothing here deletes it, so the package must outlive its use
  // here or be replaced by another reset, which may pass null.
  void reset(kvx::Ckvx_type_package* package) { m_package = package; }
  kvx::Ckvx_type_package* package() const { return m_package; }

  int kind(kvx_type t) const { return m_package ? m_package->get_type_kind(t) : tpk_none; }
  int size_in_bits(kvx_type t) const { return m_package ? m_package->get_size_in_bits(t) : 0; }
  const char* type_name(kvx_type t) const { return m_package ? m_package->get_type_name(t) : nullptr; }
  const char* display_name(kvx_type t, bool flag) const {
    return m_package ? m_package->get_display_name(t, flag) : nullptr;
  }
  // The fallback 0 is passed on as a handle: without a package, is_pointer(0) is false too, so
  // TypePrinter::stripped_target ends with 0.
  kvx_type strip(kvx_type t) const { return m_package ? m_package->strip_type(t) : 0; }
  bool is_pointer(kvx_type t) const { return m_package && m_package->is_pointer(t); }
  kvx_type pointee(kvx_type t) const { return m_package ? m_package->get_pointee_type(t) : 0; }
  bool is_array(kvx_type t) const { return m_package && m_package->is_array(t); }
  kvx_type element(kvx_type t) const { return m_package ? m_package->get_element_type(t) : 0; }
  bool is_udt(kvx_type t) const { return m_package && m_package->is_udt(t); }
  bool has_varargs(kvx_type t) const { return m_package && m_package->has_varargs(t); }

  // The package call also yields the parameter's name, which is dropped here; callers get the type
  // alone.
  bool parameter(kvx_type function_type, int index, kvx_type& parameter_type) const {
    parameter_type = 0;
    const char* name = nullptr;
    return m_package && m_package->get_parameter(function_type, parameter_type, name, index);
  }

  struct DataMember {
    const char* name = nullptr;
    kvx_type type = 0;
    // TypePrinter takes an offset of -1 as the mark of a static member and looks up an address
    // instead.
    int offset = 0;
    int access = 0;
    bool is_bitfield = false;
    bool further = false;
    int bitfield_size = 0;
    bool has_vtbl_loc = false;
    int vtbl_loc = 0;
  };
  bool data_member(kvx_type t, int index, DataMember& m) const {
    // Callers reuse one record for a whole loop; without this reset a field the package leaves
    // unset would still show the previous member's value.
    m = DataMember();
    return m_package && m_package->get_mdata(t, index, m.name, m.type, m.offset, m.access, m.is_bitfield,
                                             m.further, m.bitfield_size, m.has_vtbl_loc, m.vtbl_loc);
  }

  struct MemberFunction {
    const char* name = nullptr;
    kvx_type type = 0;
    int access = 0;
    int vtbl_index = 0;
    bool is_inline = false;
    bool is_virtual = false;
    bool is_pure = false;
    bool is_static = false;
  };
  bool member_function(kvx_type t, int index, MemberFunction& f) const {
    f = MemberFunction();
    return m_package && m_package->get_mfunc(t, index, f.name, f.type, f.access, f.vtbl_index, f.is_inline,
                                             f.is_virtual, f.is_pure, f.is_static);
  }

  struct BaseClass {
    kvx_type type = 0;
    int offset = 0;
    int access = 0;
    bool is_virtual = false;
  };
  bool base_class(kvx_type t, int index, BaseClass& b) const {
    b = BaseClass();
    return m_package && m_package->get_bclass(t, index, b.type, b.offset, b.access, b.is_virtual);
  }

  int num_udts() const { return m_package ? m_package->get_num_udts() : 0; }
  kvx_type udt(int index) const { return m_package ? m_package->get_udt(index) : 0; }
  int num_typedefs() const { return m_package ? m_package->get_num_typedefs() : 0; }
  kvx_type typedef_at(int index) const { return m_package ? m_package->get_typedef(index) : 0; }
  const char* typedef_name(kvx_type t) const { return m_package ? m_package->get_typedef_name(t) : nullptr; }

 private:
  kvx::Ckvx_type_package* m_package = nullptr;
};

}  // namespace objlister
