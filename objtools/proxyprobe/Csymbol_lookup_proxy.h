// The symbol lookup of either reader generation behind the proxy interface.
#pragma once

#include <string>

#include "kvx_proxy.h"

template <class SymbolLookup>
class Csymbol_lookup_proxy : public kvx_proxy::Ckvx_symbol_lookup {
 public:
  explicit Csymbol_lookup_proxy(SymbolLookup* lookup) : m_lookup(lookup) {}
  virtual ~Csymbol_lookup_proxy() = default;

  kvx_sym lookup(const char* name, unsigned* index, bool flag) override {
    if (!m_lookup) {
      if (index) *index = static_cast<unsigned>(-1);
      return 0;
    }
    return m_lookup->lookup_symbol(std::string(name ? name : ""), index, flag);
  }

 private:
  SymbolLookup* m_lookup;  // owned by the reader
};
