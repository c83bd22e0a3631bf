// The type printer of "ptype": a type as a declaration, with the members of
// classes, structures and unions spelled out.
#pragma once

#include <string>
#include <string_view>

#include "SymbolRef.h"

// How deep member types are spelled out, and how many bodies one
// declaration spells out at most (types that hold the same type several
// times would otherwise double the text at each level).  A type beyond
// these limits, and one that holds itself, is written as its keyword and
// name without a body.
constexpr int kMaxTypeNesting = 32;
constexpr int kMaxTypeBodies = 10000;

// Takes a declaration piece by piece as it is written.  write() answers
// false once the sink takes no more; the printer then stops.
class DeclarationSink {
 public:
  virtual ~DeclarationSink() = default;
  virtual bool write(std::string_view text) = 0;
};

// Writes the declaration of `type` to `sink`.  `indent` precedes the
// declaration and each of its closing braces; member lines are indented
// four blanks more than their type.  False when the sink stopped taking it.
bool write_type_declaration(const TypeRef& type, const std::string& indent, DeclarationSink& sink);

// The same declaration as one text.
std::string type_declaration(const TypeRef& type, const std::string& indent);
