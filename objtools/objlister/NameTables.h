// The fixed name tables of the dump: compilers, compiler flags, section
// flags, download actions, processors, relocation types, symbol and scope
// kinds, member access.
#pragma once

#include <cstdint>

namespace objlister {

struct FlagName {
  std::uint32_t bit;
  const char* text;
};

const char* compiler_name(int compiler_id);
// Flag names of the compiler id 1, low bit first (each text begins ", ").
extern const FlagName kCompilerFlagNames[16];
// STYP_* section flag names in the order they are written (each ends in a blank).
extern const FlagName kSectionFlagNames[13];
// The download action's text; null for 0 (no overlay information).
const char* download_action_name(int action);
const char* processor_name(int target_type);
// The relocation type's name, or null when the type has none.
const char* reloc_type_name(int type);
const char* symbol_type_name(int symbol_type);
const char* scope_type_name(int scope_type);
const char* access_name(int access);

}  // namespace objlister
