// The V codes that check the type package: the table lives in
// TypeChecks.cpp, the checks of members, bases, enumerators and member
// functions in TypeMemberChecks.cpp.
#pragma once

namespace readerprobe {

class CommandContext;

// TypeMemberChecks.cpp
void check_member_name(CommandContext& context);           // V 3
void check_nth_bclass(CommandContext& context);            // V 13
void check_etor_at(CommandContext& context);               // V 56
void check_stack_member_name(CommandContext& context);     // V 69
void check_etor(CommandContext& context);                  // V 74
void check_member_function(CommandContext& context);       // V 83
void check_base_class(CommandContext& context);            // V 84
void check_member_access(CommandContext& context);         // V 88
void select_stack_member_type(CommandContext& context);    // V 90
void query_first_member_of_globals(CommandContext& context);  // V 144
void check_is_bitfield(CommandContext& context);           // V 9
void check_not_bitfield(CommandContext& context);          // V 10
void check_member_loc(CommandContext& context);            // V 11
void check_bitfield_size(CommandContext& context);         // V 12

}  // namespace readerprobe
