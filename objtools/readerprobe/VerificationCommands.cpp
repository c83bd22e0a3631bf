// The V family: verification codes, each checking what the reader reports
// against the values of its line.  Codes join this table in code order.
#include "CommandTable.h"

namespace readerprobe {

const CommandTable kVerificationCommands{'V', nullptr, 0};

}  // namespace readerprobe
