// The version marker every program carries: identification keywords that a
// binary inspection tool finds in the executable.
#pragma once

#include <string>

std::string GetVersionString();
