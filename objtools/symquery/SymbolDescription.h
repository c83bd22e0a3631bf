// The words "info address" answers with: how a symbol is stored and where.
#pragma once

#include <string>

#include "SymbolRef.h"

// "global storage", "a function", "label", ... by the symbol's type and scope.
std::string storage_description(const SymbolRef& symbol);
// "address 0x<hex>" from the symbol's first location, or "???".
std::string address_description(const SymbolRef& symbol);
