// proxyprobe: exercises the version-neutral reader adapter from a command
// file.
#include "CommandFileDriver.h"
#include "ProxyprobeProgram.h"

int main(int argc, char** argv) {
  ProxyprobeProgram program;
  return RunCommandFile(argc, argv, ProxyprobeProgram::commands(), program);
}
