#pragma once
// Where the installation keeps what a flash script needs, relative to the
// base directory. The names follow the Python runtime the host is built
// against, so the check tests the runtime that will actually run.
#include <string>

#include <patchlevel.h>

#define FLASHHOST_STRINGIZE_(x) #x
#define FLASHHOST_STRINGIZE(x) FLASHHOST_STRINGIZE_(x)

#if defined(FLASHHOST_STAGED_PYTHON_MAJOR) && defined(FLASHHOST_STAGED_PYTHON_MINOR)
static_assert(FLASHHOST_STAGED_PYTHON_MAJOR == PY_MAJOR_VERSION && FLASHHOST_STAGED_PYTHON_MINOR == PY_MINOR_VERSION,
              "the staged Python layout names another runtime than the headers");
#endif

namespace python_paths {

constexpr const char kHomeSuffix[] =
    "/../Dravik/bin/Python" FLASHHOST_STRINGIZE(PY_MAJOR_VERSION) FLASHHOST_STRINGIZE(PY_MINOR_VERSION);
constexpr const char kProgramInHome[] =
    "/bin/python" FLASHHOST_STRINGIZE(PY_MAJOR_VERSION) "." FLASHHOST_STRINGIZE(PY_MINOR_VERSION);
constexpr const char kScriptSuffix[] = "/FlashPython.py";
constexpr const char kLibrarySuffix[] =
    "/../Dravik/bin/libpython" FLASHHOST_STRINGIZE(PY_MAJOR_VERSION) "." FLASHHOST_STRINGIZE(PY_MINOR_VERSION) ".so";

}  // namespace python_paths

// The three paths of one run, by plain concatenation: nothing normalises
// them, and an empty base directory gives paths from the file-system root.
struct PythonPaths {
    std::string home;
    std::string script;
    std::string library;

    static PythonPaths ForBase(const std::string& base)
    {
        return {base + python_paths::kHomeSuffix, base + python_paths::kScriptSuffix,
                base + python_paths::kLibrarySuffix};
    }
};

#undef FLASHHOST_STRINGIZE
#undef FLASHHOST_STRINGIZE_
