// The command handlers, by the file that holds them.
#pragma once

namespace readerprobe {

// Forward declarations are enough here, because the handlers take their arguments by reference.
class CommandContext;
struct DriverState;

// ReaderCommands.cpp: O, C, D.
void open_object_file_command(CommandContext& context);
void close_command(CommandContext& context);
void enhancements_command(CommandContext& context);
// Takes the state instead of a context, so it does not fit CommandHandler and cannot stand in a
// command table; it can be called without a script line.
void close_korvex(DriverState& state);

// ScriptCommands.cpp: I, B.
void include_command(CommandContext& context);
void copy_lines_command(CommandContext& context);

// TimerCommands.cpp: M.
void timer_command(CommandContext& context);

// SectionCommands.cpp: U, H.
void section_command(CommandContext& context);
void section_bytes_command(CommandContext& context);

// OverlayCommands.cpp: A 1 to A 14.
void store_download_action(CommandContext& context);
// A handler returns nothing; it reports a failed check through its context. Declaring one here
// does not make it reachable: it also needs a row in the tables of CommandFamilies.cpp.
void check_download_action(CommandContext& context);
void select_raw_load_page(CommandContext& context);
void select_raw_run_page(CommandContext& context);
void select_load_page(CommandContext& context);
void select_run_page(CommandContext& context);
void check_swap_in_action(CommandContext& context);
void check_swap_out_action(CommandContext& context);
void check_not_always_swapped_in(CommandContext& context);
void check_always_swapped_in(CommandContext& context);
void check_is_swapped_in_action(CommandContext& context);
void check_overlay_page_number(CommandContext& context);
void check_run_page_entry(CommandContext& context);
void check_num_run_page_entries(CommandContext& context);

// SymbolCommands.cpp: A 15, A 19 to A 23, F, S.
void select_line_entry(CommandContext& context);
// The codes of this group are not contiguous, since A 16 to A 18 belong to the type commands
// below.
void select_global(CommandContext& context);
void walk_globals(CommandContext& context);
void walk_functions(CommandContext& context);
void walk_types(CommandContext& context);
void walk_at_random(CommandContext& context);
void select_function(CommandContext& context);
void check_num_params(CommandContext& context);
void select_param(CommandContext& context);
// Serves every S line, as that family has no code table, while the F handlers above are chosen by
// number.
void symbol_command(CommandContext& context);

// TypeCommands.cpp: A 16 to A 18, T, R, Z, P.
void request_big_endian(CommandContext& context);
void request_little_endian(CommandContext& context);
void map_type_e_step(CommandContext& context);
// From here to map_type_d_step the order follows the codes T 1 to T 10.
void select_symbol_type(CommandContext& context);
void select_element_type(CommandContext& context);
void select_member_type(CommandContext& context);
void select_pointee_type(CommandContext& context);
void select_udt(CommandContext& context);
void select_udt_by_name(CommandContext& context);
void select_base_type(CommandContext& context);
void map_type_a_step(CommandContext& context);
void select_typedef(CommandContext& context);
void map_type_d_step(CommandContext& context);
void strip_command(CommandContext& context);
void size_command(CommandContext& context);
// The W handlers are not declared here, because their table is built in the file that defines
// them.
void type_stack_command(CommandContext& context);

}  // namespace readerprobe
