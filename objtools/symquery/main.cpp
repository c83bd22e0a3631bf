// symquery: answers symbol and type questions about an object file from a
// command file.
#include "CommandFileDriver.h"
#include "CrashSnap/CrashSnap.h"
#include "ReaderGeneration.h"
#include "SymqueryProgram.h"

int main(int argc, char** argv) {
  GetCrashSnapper();
  if (objtools::refuse_other_reader_generation()) return 1;
  SymqueryProgram program;
  return RunCommandFile(argc, argv, SymqueryProgram::commands(), program);
}
