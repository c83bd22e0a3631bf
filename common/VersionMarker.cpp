/*
 * Holds two keyword strings; the getter returns a copy of the first.
 */
#include "VersionMarker.h"

namespace {

const std::string version_string = "$DVVersion: 8.1.0.1300 $";
const std::string compiler_string = "$GNU: GCC Version 4.8.4 $";

}  // namespace

std::string GetVersionString() { return version_string; }
