// Which generation of the object-file reader library is loaded.  The tools
// are built against the current generation's interface; a reader of the
// legacy generation (API version 0, or no version export at all) hands out
// objects of the other layout, which cannot be read through that interface.
#pragma once

#include <optional>
#include <string>

namespace objtools {

// None when the loaded reader is of the current generation; otherwise the
// text that says why the program cannot use it.
std::optional<std::string> reader_generation_refusal();

// Writes "Error: " and the refusal to standard error and returns true when
// the loaded reader cannot be used; returns false otherwise.
bool refuse_other_reader_generation();

}  // namespace objtools
