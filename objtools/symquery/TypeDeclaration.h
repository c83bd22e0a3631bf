// The type printer of "ptype": a type as a declaration, with the members of
// classes, structures and unions spelled out.
#pragma once

#include <string>

#include "SymbolRef.h"

// How deep member types are spelled out, and how many bodies one
// declaration spells out at most (types that hold the same type several
// times would otherwise double the text at each level).  A type beyond
// these limits, and one that holds itself, is written as its keyword and
// name without a body.
constexpr int kMaxTypeNesting = 32;
constexpr int kMaxTypeBodies = 10000;

// `indent` precedes the declaration and each of its closing braces; member
// lines are indented four blanks more than their type.
std::string type_declaration(const TypeRef& type, const std::string& indent);
