// A symbol of a read file, and a type of its type package.
#pragma once

#include "kvx/kvx.h"

struct SymbolRef {
  kvx::Ckvx_file_info* file_info = nullptr;
  kvx_sym symbol = 0;

  bool is_valid() const { return file_info != nullptr; }
};

struct TypeRef {
  kvx::Ckvx_file_info* file_info = nullptr;
  kvx::Ckvx_type_package* type_package = nullptr;
  kvx_type type = 0;

  bool is_valid() const { return file_info != nullptr; }
  bool is_class() const { return type_package && type_package->is_class(type); }
  bool is_struct() const { return type_package && type_package->is_struct(type); }
  bool is_union() const { return type_package && type_package->is_union(type); }
};
