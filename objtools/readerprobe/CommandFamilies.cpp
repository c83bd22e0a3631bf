// The command families by first letter, and the code tables of A, F and T.
#include "CommandTable.h"
#include "Commands.h"

namespace readerprobe {

namespace {

// Rows must stay in ascending code order for the binary search in CommandTable::find. The code in
// each row, not its position, selects the handler.
const CodedCommand kACodes[] = {
    {1, store_download_action},
    {2, check_download_action},
    {3, select_raw_load_page},
    {4, select_raw_run_page},
    {5, select_load_page},
    {6, select_run_page},
    {7, check_swap_in_action},
    {8, check_swap_out_action},
    {9, check_not_always_swapped_in},
    {10, check_always_swapped_in},
    {11, check_is_swapped_in_action},
    {12, check_overlay_page_number},
    {13, check_run_page_entry},
    {14, check_num_run_page_entries},
    {15, select_line_entry},
    {16, request_big_endian},
    {17, request_little_endian},
    {18, map_type_e_step},
    {19, select_global},
    {20, walk_globals},
    {21, walk_functions},
    {22, walk_types},
    {23, walk_at_random},
};

const CodedCommand kFCodes[] = {
    {1, select_function},
    {2, check_num_params},
    {3, select_param},
};

const CodedCommand kTCodes[] = {
    {1, select_symbol_type},
    {2, select_element_type},
    {3, select_member_type},
    {4, select_pointee_type},
    {5, select_udt},
    {6, select_udt_by_name},
    {7, select_base_type},
    {8, map_type_a_step},
    {9, select_typedef},
    {10, map_type_d_step},
};

// Rows must be sorted by letter. Each sets exactly one of the two pointers: a handler that takes
// every line of the letter, or a table of numbered codes. A letter without a row, such as E, makes
// the search stop at F, and the lookup then gives null. The tables named here are defined further
// down or in other files; only their addresses are taken, so the order of definition does not
// matter.
const CommandFamily kFamilyList[] = {
    {'A', nullptr, &kOverlayAndListCommands},
    {'B', copy_lines_command, nullptr},
    {'C', close_command, nullptr},
    {'D', enhancements_command, nullptr},
    {'F', nullptr, &kFunctionCommands},
    {'H', section_bytes_command, nullptr},
    {'I', include_command, nullptr},
    {'M', timer_command, nullptr},
    {'O', open_object_file_command, nullptr},
    {'P', type_stack_command, nullptr},
    {'R', strip_command, nullptr},
    {'S', symbol_command, nullptr},
    {'T', nullptr, &kTypeCommands},
    {'U', section_command, nullptr},
    {'V', nullptr, &kVerificationCommands},
    {'W', nullptr, &kBuildAttributeCommands},
    {'Z', size_command, nullptr},
};

}  // namespace

const CommandTable kOverlayAndListCommands = make_table('A', kACodes);
const CommandTable kFunctionCommands = make_table('F', kFCodes);
const CommandTable kTypeCommands = make_table('T', kTCodes);
// The row count comes from the array's size, 17 at present, so a new row needs no other change
// here.
const FamilyTable kFamilies{kFamilyList, sizeof kFamilyList / sizeof kFamilyList[0]};

}  // namespace readerprobe
