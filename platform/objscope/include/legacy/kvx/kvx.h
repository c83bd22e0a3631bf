// The object-file reader interface, legacy generation: the same classes in
// the same order, with 32-bit addresses and sizes (the low 32 bits of what
// the file holds).  Handles stay 64-bit.
#pragma once

#include "kvx/kvx_common.h"

namespace legacy {
namespace kvx {
typedef unsigned int address_type;
typedef unsigned int size_type;
#include "kvx/kvx_api.inc"
}  // namespace kvx
}  // namespace legacy
