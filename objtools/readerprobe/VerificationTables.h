// The V family is assembled from one code table per file (each sorted by
// code); VerificationCommands.cpp merges them into the V table.
#pragma once

#include "CommandTable.h"

namespace readerprobe {

extern const CommandTable kTypeChecks;  // TypeChecks.cpp

}  // namespace readerprobe
