// The checks every model passes before the reader serves it, whatever back
// end built it: references in range, consistent sections, locals and sub-loops
// as trees, acyclic type composition, and the size limits of handles.  A
// failure throws LoadError (kvx_err_bad_reference, kvx_err_cycle,
// kvx_err_bad_field or kvx_err_too_large).
#pragma once

#include "model/ObjectModel.h"

namespace objscope {
namespace model {

void validate(const ObjectFile& file);

}  // namespace model
}  // namespace objscope
