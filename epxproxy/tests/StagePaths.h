// Paths of the staged tree, from the environment the tests run with.
#pragma once

#include <cstdlib>
#include <string>

inline std::string StagePath(const char* variable, const std::string& file = "") {
    const char* dir = std::getenv(variable);
    return std::string(dir != nullptr ? dir : ".") + (file.empty() ? "" : "/" + file);
}

inline std::string DriverLibrary(const char* name) { return StagePath("HLY_DRIVER_DIR", "lib" + std::string(name) + ".so"); }
