// Finds what "ptype" prints for a name.
#pragma once

#include <string>

#include "GdbFile.h"
#include "SymbolRef.h"

// A user-defined type of that name, else a typedef, else the type of the
// symbol of that name.  Empty, with the symbol lookup's text in `message`,
// when none is found.
TypeRef lookup_type(const kvx::gdb::File& file, const std::string& name, std::string& message);
