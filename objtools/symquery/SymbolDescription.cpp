/*
 * Turns a symbol's type, scope and first location into words, using small value-to-text tables and
 * a fallback text for values they lack. Both functions dereference file_info, so the symbol must
 * be valid.
 */
#include "SymbolDescription.h"

#include <cinttypes>
#include <cstdio>

namespace {

struct Word {
  int value;
  const char* text;
};

const Word kSymbolTypeWords[] = {
    {kvx_variable, "storage"},           {kvx_user_label, "label"}, {kvx_func_param, "function parameter"},
    {kvx_function, "a function"},        {kvx_abs_symbol, "label"}, {kvx_other, "unknown"},
};

const Word kScopeWords[] = {
    {kvx_scope_global, "global "},
    {kvx_scope_static, "static "},
    {kvx_scope_local, "local "},
};

template <std::size_t N>
const char* word_for(const Word (&table)[N], int value, const char* otherwise) {
  for (const Word& word : table)
    if (word.value == value) return word.text;
  return otherwise;
}

}  // namespace

std::string storage_description(const SymbolRef& symbol) {
  int type = symbol.file_info->get_symbol_type(symbol.symbol);
  std::string text;
  // Only variables get a scope word. A global one gives "global storage"; one with an unlisted
  // scope gives plain "storage".
  if (type == kvx_variable) text = word_for(kScopeWords, symbol.file_info->get_scope_type(symbol.symbol), "");
  return text + word_for(kSymbolTypeWords, type, "???");
}

std::string address_description(const SymbolRef& symbol) {
  kvx::Ckvx_location* location = symbol.file_info->get_location(symbol.symbol, 0);
  kvx::Ckvx_location::address_inf* address = location ? location->get_address_inf() : nullptr;
  if (!address) return "???";
  // The longest text is 10 characters of prefix, 16 hex digits and the terminator, 27 bytes in
  // all.
  char text[32];
  std::snprintf(text, sizeof text, "address 0x%" PRIx64, static_cast<std::uint64_t>(address->get_address()));
  return text;
}
