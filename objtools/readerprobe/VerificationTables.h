// The V family is assembled from one code table per file (each sorted by
// code); VerificationCommands.cpp merges them into the V table.
#pragma once

#include "CommandTable.h"

namespace readerprobe {

extern const CommandTable kTypeChecks;          // TypeChecks.cpp
extern const CommandTable kSymbolChecks;        // SymbolChecks.cpp
extern const CommandTable kLocationChecks;      // LocationChecks.cpp
extern const CommandTable kFileFunctionChecks;  // FileFunctionChecks.cpp
extern const CommandTable kFrameLoopChecks;     // FrameLoopChecks.cpp
extern const CommandTable kSectionChecks;       // SectionChecks.cpp

}  // namespace readerprobe
