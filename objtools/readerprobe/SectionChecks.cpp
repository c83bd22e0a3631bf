// V codes on sections: the overlay pages, name, flags, addresses, length,
// offset and relocations of the current section, and the search for a
// section by name.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "VerificationSupport.h"
#include "VerificationTables.h"

namespace readerprobe {

namespace {

using Section = kvx::Ckvx_section_info;

// V 43 and V 44: the load or run page of the current section.
struct PageCheck {
  // The getter to call on the current section, so that one handler serves both kinds of page.
  int (Section::*page)();
  const char* matched;  // (actual)
  const char* failure;  // (actual, expected)
};

const PageCheck kLoadPage{&Section::get_load_page, "Matched the overlay LOAD page number %d.\n",
                          "Error: The overlay LOAD page number is %d, but was expected to be %d.\n"};
const PageCheck kRunPage{&Section::get_run_page, "Matched the overlay RUN page number %d.\n",
                         "Error: The overlay RUN page number is %d, but was expected to be %d.\n"};

// The check is a template argument, so each instantiation is a separate function that takes just
// the context and can stand in the code table.
template <const PageCheck& Check>
void check_page(CommandContext& context) {
  // Column 5 is the first one after a two-digit code and its blank, as in "V 43 2".
  auto expected = context.int_operand(5, "page number");
  if (!expected) return;
  Section* section = context.section();
  if (!section) return;
  const int actual = (section->*Check.page)();
  if (actual == *expected)
    std::printf(Check.matched, actual);
  else
    context.failf(Check.failure, actual, *expected);
}

void check_section_name(CommandContext& context) {
  auto expected = context.quoted_at(5, 6);
  if (!expected) return;
  Section* section = context.section();
  if (!section) return;
  // The operand is a view into the line without a terminator of its own; the copy supplies one for
  // the %s conversions below.
  const std::string wanted(expected->text);
  const char* actual = section->get_name();
  if (same_text(actual, wanted))
    std::printf("Matched the section name of \"%s\".\n", wanted.c_str());
  else
    context.failf("Error: The section name is \"%s\", but was expected to be \"%s\".\n", text_or_empty(actual),
                  wanted.c_str());
}

// Only a mismatch prints anything here; equal flags pass silently.
void check_flags(CommandContext& context) {
  auto expected = context.line.hexadecimal(5);
  if (!expected) return context.missing("flags");
  Section* section = context.section();
  if (!section) return;
  const unsigned long long actual = section->get_flags();
  if (actual != expected->value)
    context.failf("Error: expected a get_flags() of 0x%llx, not 0x%llx.\n", expected->value, actual);
}

// Expects the run address first and the load address after it, and parses both before asking for
// the section, so a malformed line is reported as such even when no section is selected.
void check_addresses(CommandContext& context) {
  const ScriptLine& line = context.line;
  auto run = address_number(line, 6);
  if (!run) return context.missing("run address");
  // Without a blank after the run address this is npos. The scan below then does not start, and
  // the load address counts as missing.
  const std::size_t blank = line.find(' ', run->end);
  // Skips whatever separates the two addresses up to the next hexadecimal digit. In "V 145 100
  // 200" the blank is at column 9 and the scan stops at 10. The letters a to f are digits too, so
  // a word between the addresses would stop it early.
  std::size_t digit = blank;
  while (digit < line.size() && !std::isxdigit(static_cast<unsigned char>(line.at(digit)))) ++digit;
  auto load = digit < line.size() ? address_number(line, digit) : std::nullopt;
  if (!load) return context.missing("load address");
  Section* section = context.section();
  if (!section) return;
  const unsigned long long actual_run = section->get_run_address();
  const unsigned long long actual_load = section->get_load_address();
  // The two addresses are compared independently, each with its own message.
  if (actual_run != run->value)
    context.failf("Error: expected a run address of 0x%0llx, but found 0x%0llx\n", run->value, actual_run);
  if (actual_load != load->value)
    context.failf("Error: expected a load address of 0x%0llx, but found 0x%0llx\n", load->value, actual_load);
}

// V 148 and V 168: the length or the file offset of the current section.
struct SizeCheck {
  // Length and offset have getters of the same type, so the pointer and the message are all that
  // tell the two codes apart.
  kvx::size_type (Section::*size)();
  const char* failure;  // (expected, actual)
};

const SizeCheck kLength{&Section::get_length, "Error: expected %lu bytes in the current section, but found %lu\n"};
const SizeCheck kOffset{&Section::get_offset, "Error: expected %lu offset in the current section, but found %lu\n"};

template <const SizeCheck& Check>
void check_size(CommandContext& context) {
  auto expected = address_number(context.line, 6);
  if (!expected) return context.missing("number");
  Section* section = context.section();
  if (!section) return;
  const unsigned long actual = (section->*Check.size)();
  // The comparison uses the operand at its full width; the cast is there only to give %lu the type
  // it requires.
  if (actual != expected->value) context.failf(Check.failure, static_cast<unsigned long>(expected->value), actual);
}

void check_num_relocs(CommandContext& context) {
  auto expected = context.int_operand(6, "count");
  if (!expected) return;
  Section* section = context.section();
  if (!section) return;
  // Both counts are compared as unsigned, so an operand of -1 means 4294967295.
  const unsigned actual = static_cast<unsigned>(section->get_num_relocs());
  if (actual != static_cast<unsigned>(*expected))
    context.failf("Error: expected %u relocs, but found %u\n", static_cast<unsigned>(*expected), actual);
}

// Takes four operands in order: relocation index, address, symbol index and type. Each is read
// from the column where the one before it ended. In "V 147 0 1c 3 2" entry 0 must have address
// 0x1c, symbol index 3 and type 2.
void check_reloc(CommandContext& context) {
  const ScriptLine& line = context.line;
  auto index = context.number(6, "relocation index");
  if (!index) return;
  std::size_t digit = index->end;
  while (digit < line.size() && !std::isxdigit(static_cast<unsigned char>(line.at(digit)))) ++digit;
  auto address = digit < line.size() ? address_number(line, digit) : std::nullopt;
  if (!address) return context.missing("address");
  auto symbol_index = context.number(address->end, "index");
  if (!symbol_index) return;
  auto type = context.number(symbol_index->end, "relocation type");
  if (!type) return;
  Section* section = context.section();
  if (!section) return;
  // The index has to pass this test before it is narrowed to int and handed to the reader.
  if (!index_in_range(context, index->value, section->get_num_relocs())) return;
  kvx::Ckvx_relocation_entry* reloc = section->get_reloc(static_cast<int>(index->value));
  if (!reloc) return;
  const unsigned long long actual_address = reloc->get_virtual_address();
  if (actual_address != address->value)
    context.failf("Error: expected address 0x%0llx, but found 0x%0llx\n", address->value, actual_address);
  // Symbol index and type are reduced to their low 32 bits before comparing, so 4294967295 in the
  // script matches a -1 from the reader.
  const int wanted_index = as_c_int(symbol_index->value);
  const int actual_index = reloc->get_index();
  if (actual_index != wanted_index) context.failf("Error: expected index %d, but found %d\n", wanted_index, actual_index);
  const int wanted_type = as_c_int(type->value);
  const int actual_type = reloc->get_relocation_type();
  if (actual_type != wanted_type)
    context.failf("Error: expected reloc type of %d, but found %d\n", wanted_type, actual_type);
}

// V 46 and V 106: the first section of the quoted name; V 106 makes it
// current, V 46 expects none.
template <bool Select>
void search_section(CommandContext& context) {
  // The search for the opening quote starts at column 0, so this works for the two-digit code 46
  // and the three-digit code 106 alike.
  auto name = context.quoted(0);
  if (!name) return;
  kvx::Ckvx_file_info* info = context.file_info();
  if (!info) return;
  const std::string wanted(name->text);
  const int count = info->get_num_sections();
  int found = -1;
  Section* section = nullptr;
  // The loop condition stops at the first match, before another section is fetched, so `section`
  // still points at the matching one afterwards. With duplicate names the lowest index wins.
  for (int i = 0; i < count && found < 0; ++i) {
    section = info->get_section(i);
    if (section && same_text(section->get_name(), wanted)) found = i;
  }

  if (Select) {
    if (found < 0) {
      context.failf("Error: could not find a section named \"%s\".\n", wanted.c_str());
      return;
    }
    // Binding through the file's link ties the selection to the same reader, so it reads as null
    // once that reader is gone. A failed search returns above and leaves the earlier selection in
    // place.
    context.state.current_section = context.state.file_info.bind(section);
    std::printf("Correctly found a section named \"%s\".\n", wanted.c_str());
  } else if (found >= 0) {
    // The index counts from 0 while scripts number sections from 1, so index 2 is reported as #3.
    context.failf("Error: Section #%llu is named \"%s\".\n", static_cast<unsigned long long>(found) + 1,
                  wanted.c_str());
  } else {
    std::printf("Correctly did not find a section named \"%s\".\n", wanted.c_str());
  }
}

// The fixed operand columns in the handlers depend on the width of the code: 5 after two digits, 6
// after three. A handler with a fixed column cannot be listed under a code of another width unless
// that column changes too.
const CodedCommand kCodes[] = {
    {21, check_flags},
    {43, check_page<kLoadPage>},
    {44, check_page<kRunPage>},
    {45, check_section_name},
    {46, search_section<false>},
    {106, search_section<true>},
    {145, check_addresses},
    {146, check_num_relocs},
    {147, check_reloc},
    {148, check_size<kLength>},
    {168, check_size<kOffset>},
};

}  // namespace

const CommandTable kSectionChecks = make_table('V', kCodes);

}  // namespace readerprobe
