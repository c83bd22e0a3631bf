// A 1 to A 14: download actions, overlay pages and run-page tables of the
// current section.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "CommandContext.h"
#include "Commands.h"

namespace readerprobe {

namespace {

using SectionPage = int (kvx::Ckvx_section_info::*)();
using PageText = const char* (kvx::Ckvx_file_info::*)(int);

// Stores the page in the one slot that all four page selectors share, so the last one run decides
// what the later page checks look at. Without a section the earlier page is kept.
void select_page(CommandContext& context, SectionPage page) {
  if (kvx::Ckvx_section_info* section = context.section()) context.state.overlay_page = (section->*page)();
}

// Compares a text the reader gives for the overlay page with the quoted
// operand; an absent text counts as "".
void check_page_text(CommandContext& context, PageText get, const std::optional<QuotedText>& expected,
                     const char* matched, const char* failed) {
  // The callers parse the operand while building the argument list; if that gave nothing, the
  // check ends before the reader is asked.
  if (!expected) return;
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  const char* actual = (info->*get)(context.state.overlay_page);
  if (expected->text == std::string_view(actual ? actual : ""))
    std::puts(matched);
  else
    context.fail(failed);
}

// Shared by the two flag commands, which differ in the expected value and the success message.
// Without a section neither success nor mismatch is reported here.
void check_swapped_in_flag(CommandContext& context, bool expected, const char* matched) {
  kvx::Ckvx_section_info* section = context.section();
  if (!section) return;
  if (section->is_always_swapped_in() == expected)
    std::puts(matched);
  else
    context.fail("Error: failed to match the is_always_swapped_in");
}

}  // namespace

// Saves the action in the driver state and compares nothing; check_download_action does that
// later, even if another section has been selected in between.
void store_download_action(CommandContext& context) {
  if (kvx::Ckvx_section_info* section = context.section())
    context.state.download_action = section->get_download_action();
}

// Compares the saved action, not the current section's, so store_download_action has to run first.
void check_download_action(CommandContext& context) {
  auto expected = context.int_after_code();
  if (!expected) return;
  const int actual = context.state.download_action;
  if (actual == *expected)
    std::puts("Matched the download action.");
  else
    context.failf("Error: actual download action \"%d\" did not match the expected download action of \"%d\".\n",
                  actual, *expected);
}

void select_raw_load_page(CommandContext& context) {
  select_page(context, &kvx::Ckvx_section_info::get_raw_load_page);
}

void select_raw_run_page(CommandContext& context) {
  select_page(context, &kvx::Ckvx_section_info::get_raw_run_page);
}

void select_load_page(CommandContext& context) {
  select_page(context, &kvx::Ckvx_section_info::get_load_page);
}

void select_run_page(CommandContext& context) {
  select_page(context, &kvx::Ckvx_section_info::get_run_page);
}

// With a one-digit code the opening quote stands at column 4, after the letter, a blank, the digit
// and another blank. Searching for the closing quote from column 5 allows an empty text, which
// matches an absent action.
void check_swap_in_action(CommandContext& context) {
  check_page_text(context, &kvx::Ckvx_file_info::swap_in_action, context.quoted_at(4, 5),
                  "Matched the swap_in_action.", "Error: failed to match the swap_in_action");
}

void check_swap_out_action(CommandContext& context) {
  check_page_text(context, &kvx::Ckvx_file_info::swap_out_action, context.quoted_at(4, 5),
                  "Matched the swap_out_action.", "Error: failed to match the swap_out_action");
}

void check_not_always_swapped_in(CommandContext& context) {
  check_swapped_in_flag(context, false, "Matched the is_always_swapped_in is false.");
}

void check_always_swapped_in(CommandContext& context) {
  check_swapped_in_flag(context, true, "Matched the is_always_swapped_in is true.");
}

// Searches for the quoted text instead of expecting it at column 4, so the number of digits in the
// code does not matter.
void check_is_swapped_in_action(CommandContext& context) {
  check_page_text(context, &kvx::Ckvx_file_info::is_swapped_in_action, context.quoted(0),
                  "Matched the is_swapped_in_action.", "Error: failed to match the is_swapped_in_action");
}

// Asks the reader for the number of the page chosen by an earlier page selector; the operand is
// the expected number, not the page.
void check_overlay_page_number(CommandContext& context) {
  auto expected = context.int_after_code();
  if (!expected) return;
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  const int page = context.state.overlay_page;
  const int actual = info->get_overlay_page_number(page);
  if (actual == *expected)
    std::printf("Matched the overlay page number of page %d is %d.\n", page, actual);
  else
    context.fail("Error: did not match the overlay page number.");
}

// Each operand is read from where the one before it ended. "A 13 1 2 256" expects the first entry,
// at reader index 0, to hold page 2 and offset 256.
void check_run_page_entry(CommandContext& context) {
  // A 13 i page offset: entry i counts from 1.
  const ScriptLine& line = context.line;
  auto index = context.number(line.operand_column(), "entry number");
  if (!index) return;
  auto page = context.number(index->end, "page");
  if (!page) return;
  auto offset = context.number(page->end, "offset");
  if (!offset) return;
  kvx::Ckvx_section_info* section = context.section();
  if (!section) return;
  const int i = as_c_int(index->value);
  const int expected_page = as_c_int(page->value);
  // The offset is a 32-bit signed number widened to 64 bits.
  const std::uint64_t expected_offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(as_c_int(offset->value)));
  // The test for i < 1 must come first: it keeps negative values out of the unsigned cast and i -
  // 1 from going below 0. With three entries, 1 to 3 are accepted.
  if (i < 1 || static_cast<unsigned>(i) > section->get_num_run_page_entries()) {
    context.failf("Error: illegal index of %d.\n", i);
    return;
  }
  const int actual_page = section->get_run_page_entry_page(i - 1);
  const std::uint64_t actual_offset = section->get_run_page_entry_offset(i - 1);
  if (actual_page == expected_page && actual_offset == expected_offset)
    std::printf("Matched the run page table entry: page %d, offset %llu\n", actual_page,
                static_cast<unsigned long long>(actual_offset));
  else
    context.fail("Error: did not match the run page entry..");
}

void check_num_run_page_entries(CommandContext& context) {
  auto expected = context.int_after_code();
  if (!expected) return;
  kvx::Ckvx_section_info* section = context.section();
  if (!section) return;
  // The count is compared unsigned, so an operand of -1 stands for 4294967295.
  const unsigned n = static_cast<unsigned>(*expected);
  if (section->get_num_run_page_entries() == n)
    std::printf("Matched the # of run page entries is %u.\n", n);
  else
    context.fail("Error: did not match the overlay page number.");
}

}  // namespace readerprobe
