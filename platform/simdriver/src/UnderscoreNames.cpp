// The underscore variant: some entry points exported only under their names
// with a leading underscore, as some tool chains decorate C names.
#include "EpxDriver.h"

extern "C" {
#define SIMDRIVER_DECLARE(id, name, result, params) name##_FN name;
EPX_ENTRY_POINTS(SIMDRIVER_DECLARE)
#undef SIMDRIVER_DECLARE

EPX_HALT_FN UnderscoreHalt __asm__("_EPX_HALT");
EPX_STAT_FN UnderscoreStat __asm__("_EPX_STAT");
EPX_READREG_FN UnderscoreReadReg __asm__("_EPX_READREG");
EPX_WRITEREG_FN UnderscoreWriteReg __asm__("_EPX_WRITEREG");

int32_t UnderscoreHalt(EPX_HANDLE h, int32_t mode) { return EPX_HALT(h, mode); }
EPX_CODE UnderscoreStat(EPX_HANDLE h) { return EPX_STAT(h); }
int32_t UnderscoreReadReg(EPX_HANDLE h, uint32_t index, int32_t* value) { return EPX_READREG(h, index, value); }
int32_t UnderscoreWriteReg(EPX_HANDLE h, uint32_t index, int32_t* value) { return EPX_WRITEREG(h, index, value); }

extern int UnderscoreVerifyMissing __asm__("_VerifyMissing");
int UnderscoreVerifyMissing = 0;
}
