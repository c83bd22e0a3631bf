// The W family: walks and checks the build attributes of the open file.
// Codes join this table in code order.
#include "CommandTable.h"

namespace readerprobe {

const CommandTable kBuildAttributeCommands{'W', nullptr, 0};

}  // namespace readerprobe
