// The dump of one loaded file: one printer per concern, all reading the one
// DumpContext, and the sequence that fixes the order of their blocks.
#pragma once

#include "DumpContext.h"
#include "FileInfoPrinter.h"
#include "FunctionPrinter.h"
#include "SymbolPrinter.h"
#include "TypePrinter.h"

namespace objlister {

class Dumper {
 public:
  explicit Dumper(DumpContext& context)
      : file(context, symbols, types), types(context), symbols(context, types, functions),
        functions(context, types, symbols) {}

  // The whole dump sequence, run once after the loads.
  void dump_generic_information() { file.dump_generic_information(); }

  FileInfoPrinter file;
  TypePrinter types;
  SymbolPrinter symbols;
  FunctionPrinter functions;
};

}  // namespace objlister
