// The W family: walks and checks the build attributes of the open file.
// The attributes, the current vendor and its parsed attributes are shared
// by every script; the current vector, the current attribute and the
// parameter info belong to the script being read.  Every cursor is linked
// to the reader it came from, so none outlives it.  A command whose object
// is missing counts as a failed check with its own text (the selections
// without a text select none).
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "CommandContext.h"
#include "CommandTable.h"
#include "OperandScanner.h"

namespace readerprobe {

namespace {

using BuildAttributes = kvx::Ckvx_build_attributes;

// The text of a W 4, W 16 or W 17 line from `column` to its end; the line
// must reach that column.
std::optional<std::string_view> text_from(CommandContext& context, std::size_t column) {
  // A column equal to the line's length is accepted and gives an empty text, so an empty string
  // can be an expected value; only a column beyond that counts as missing.
  if (column == ScriptLine::npos || column > context.line.size()) {
    context.missing("text");
    return std::nullopt;
  }
  return context.line.rest(column);
}

// A check of an int that an object gives against the number after the
// code; an absent object fails the check.
template <class Object, class Actual>
void check_number(CommandContext& context, Object* object, Actual actual, const char* failure) {
  // The operand is read first, so a line without a number fails with the missing-operand text and
  // the object is not examined.
  auto expected = context.int_after_code();
  if (!expected) return;
  // The cast brings enums and unsigned values to the operand's type, so an expected -1 matches an
  // unsigned 4294967295.
  if (!object || static_cast<int>(actual(*object)) != *expected) context.fail(failure);
}

void select_build_attributes(CommandContext& context) {
  DriverState& state = context.state;
  // Cleared before anything can fail, so a failed W 1 does not leave the attributes of an earlier
  // selection in place. The current vendor and its parsed attributes are not touched here.
  state.build_attributes = {};
  if (!state.file_info.get()) {
    context.fail("Error: expected build attributes.");
    return;
  }
  state.build_attributes = state.file_info.bind(state.file_info.get()->get_build_attributes());
  if (!state.build_attributes.get()) context.fail("Error: expected build attributes.");
}

void check_num_vendors(CommandContext& context) {
  auto expected = context.int_after_code();
  if (!expected) return;
  BuildAttributes* attributes = context.state.build_attributes.get();
  // A missing object and a wrong count give the same text. The format ends in a newline because
  // failf, unlike fail, adds none.
  if (!attributes || attributes->get_num_vendors() != *expected)
    context.failf("Error: expected %u vendors.\n", static_cast<unsigned>(*expected));
}

void select_vendor(CommandContext& context) {
  auto index = context.int_after_code("vendor number");
  // Without an operand the earlier vendor stays selected. Once a number is read the link is always
  // replaced, so an index that yields no vendor leaves none selected.
  if (!index) return;
  DriverState& state = context.state;
  BuildAttributes* attributes = state.build_attributes.get();
  state.current_vendor = attributes ? state.build_attributes.bind(attributes->get_vendor(*index))
                                    : ReaderLink<BuildAttributes::Vendor>();
  if (!state.current_vendor.get()) context.fail("Error: failed to set the current vendor");
}

void find_vendor(CommandContext& context) {
  auto name = text_from(context, context.line.operand_column());
  if (!name) return;
  // The lookup takes a null-terminated string, which a view into the line does not guarantee, so
  // the name is copied.
  const std::string vendor(*name);
  DriverState& state = context.state;
  BuildAttributes* attributes = state.build_attributes.get();
  state.current_vendor = attributes ? state.build_attributes.bind(attributes->find_vendor(vendor.c_str()))
                                    : ReaderLink<BuildAttributes::Vendor>();
  if (!state.current_vendor.get()) context.failf("Error: failed to find the vendor %s\n", vendor.c_str());
}

// W 5 k tag value ...: k pairs after k; a line with fewer pairs sets what
// it has and then fails.
void set_parameter_info(CommandContext& context) {
  // For example, W 5 2 4 1 6 3 reads the pair count 2, then sets tag 4 to 1 and tag 6 to 3.
  // Further operands after the counted pairs are not read.
  OperandScanner operands = OperandScanner::after_code(context);
  auto pairs = operands.number("pair count");
  if (!pairs) return;
  BuildAttributes::ABI_attribute_parameter_info& info = context.script.parameter_info;
  // Reset only after the count was read: a line without a count keeps the earlier values, while a
  // count of 0 clears them. Each W 5 thus replaces the whole set instead of adding to it.
  info.reset();
  for (int i = 0; i < *pairs; ++i) {
    auto tag = operands.number("tag");
    if (!tag) return;
    auto value = operands.number("value");
    if (!value) return;
    // Tags are held in eight bits, so only the low byte of the operand is used; keep tags within 0
    // to 255.
    info.set(static_cast<std::uint8_t>(*tag), BuildAttributes::ABI_attribute_parameter_info::Info(*value));
  }
}

// Needs W 1 and then W 3 or W 4 to have succeeded. The parameter info is that of the current
// script and is not reset here, so it also applies to later W 6 lines until another W 5. The
// result is bound to the attributes' link, not to the vendor's.
void parse_vendor(CommandContext& context) {
  DriverState& state = context.state;
  BuildAttributes* attributes = state.build_attributes.get();
  BuildAttributes::Vendor* vendor = state.current_vendor.get();
  state.vendor_attributes = attributes && vendor
                                ? state.build_attributes.bind(attributes->parse_ABI_vendor(vendor, context.script.parameter_info))
                                : ReaderLink<BuildAttributes::ABI_vendor_attributes>();
  if (!state.vendor_attributes.get()) context.fail("Error: failed to parse the current vendor");
}

void check_num_vectors(CommandContext& context) {
  check_number(context, context.state.vendor_attributes.get(),
               [](BuildAttributes::ABI_vendor_attributes& v) { return v.get_num_vectors(); },
               "Error: failed to verify number of attr vectors in the current vendor");
}

void select_vector(CommandContext& context) {
  auto index = context.int_after_code("vector number");
  if (!index) return;
  // A missing vendor, or an index that yields no vector, raises no failure here; it shows up when
  // a later W 9 or W 10 finds no object. The current attribute is not reset, so it stays as it was
  // until W 11 or W 12 selects another.
  const auto& vendor = context.state.vendor_attributes;
  context.script.current_attribute_vector =
      vendor.get() ? vendor.bind(vendor.get()->get_vector(*index)) : ReaderLink<BuildAttributes::ABI_attribute_vector>();
}

void check_num_attributes(CommandContext& context) {
  check_number(context, context.script.current_attribute_vector.get(),
               [](BuildAttributes::ABI_attribute_vector& v) { return v.get_num_attributes(); },
               "Error: failed to verify the number of attr in the current attr vector");
}

void check_vector_type(CommandContext& context) {
  check_number(context, context.script.current_attribute_vector.get(),
               [](BuildAttributes::ABI_attribute_vector& v) { return v.get_type(); },
               "Error: failed to verify the type of the current attr vector");
}

void select_attribute(CommandContext& context) {
  auto index = context.int_after_code("attribute number");
  if (!index) return;
  const auto& vector = context.script.current_attribute_vector;
  // As with vectors, an index without an attribute silently selects none, and the checks from W 13
  // on then fail.
  context.script.current_attribute =
      vector.get() ? vector.bind(vector.get()->get_attribute(*index)) : ReaderLink<BuildAttributes::ABI_attribute>();
}

void find_attribute(CommandContext& context) {
  auto tag = context.int_after_code("tag");
  if (!tag) return;
  const auto& vector = context.script.current_attribute_vector;
  // Unlike selection by index, a lookup by tag that finds nothing is itself a failed check. The
  // selection is replaced first, so it is empty afterwards.
  context.script.current_attribute = vector.get() ? vector.bind(vector.get()->find_attribute(static_cast<unsigned>(*tag)))
                                                  : ReaderLink<BuildAttributes::ABI_attribute>();
  if (!context.script.current_attribute.get())
    context.failf("Error: failed to set the current attribute to tag %u\n", static_cast<unsigned>(*tag));
}

void check_attribute_type(CommandContext& context) {
  check_number(context, context.script.current_attribute.get(),
               [](BuildAttributes::ABI_attribute& a) { return a.get_type(); },
               "Error: failed to verify the current attribute type");
}

void check_attribute_tag(CommandContext& context) {
  check_number(context, context.script.current_attribute.get(),
               [](BuildAttributes::ABI_attribute& a) { return a.get_tag(); },
               "Error: failed to verify the current attribute tag");
}

// Shared by W 15 to W 17, which do not tell an absent attribute, one of another kind and a wrong
// value apart.
constexpr const char* kValueFailure = "Error: failed to verify the current attribute value";

// The current attribute as the subclass a value check needs, or null.
template <class Attribute>
const Attribute* current_as(CommandContext& context) {
  // A dynamic_cast of null gives null, so callers need one test for both no selection and an
  // attribute of another class.
  return dynamic_cast<const Attribute*>(context.script.current_attribute.get());
}

void check_numeric_value(CommandContext& context) {
  auto expected = context.int_after_code();
  if (!expected) return;
  auto* attribute = current_as<BuildAttributes::ABI_numeric_attribute>(context);
  if (!attribute || static_cast<int>(attribute->get_value()) != *expected) context.fail(kValueFailure);
}

void check_string_value(CommandContext& context) {
  // The expected text runs to the end of the line, so blanks inside it take part in the
  // comparison.
  auto expected = text_from(context, context.line.operand_column());
  if (!expected) return;
  auto* attribute = current_as<BuildAttributes::ABI_string_attribute>(context);
  if (!attribute || *expected != attribute->get_value()) context.fail(kValueFailure);
}

void check_numeric_and_string_value(CommandContext& context) {
  OperandScanner operands = OperandScanner::after_code(context);
  auto number = operands.number("number");
  if (!number) return;
  // Exactly one column is skipped after the point where the scanner stopped; more blanks than that
  // would belong to the expected text. If the line ends at that point, the text counts as missing.
  auto text = text_from(context, operands.column() + 1);
  if (!text) return;
  auto* attribute = current_as<BuildAttributes::ABI_numeric_and_string_attribute>(context);
  if (!attribute || static_cast<int>(attribute->get_value()) != *number || *text != attribute->get_text())
    context.fail(kValueFailure);
}

// Must stay sorted by code, because CommandTable::find searches it by halves; a row out of order
// could make commands unreachable.
const CodedCommand kWCodes[] = {
    {1, select_build_attributes},
    {2, check_num_vendors},
    {3, select_vendor},
    {4, find_vendor},
    {5, set_parameter_info},
    {6, parse_vendor},
    {7, check_num_vectors},
    {8, select_vector},
    {9, check_num_attributes},
    {10, check_vector_type},
    {11, select_attribute},
    {12, find_attribute},
    {13, check_attribute_type},
    {14, check_attribute_tag},
    {15, check_numeric_value},
    {16, check_string_value},
    {17, check_numeric_and_string_value},
};

}  // namespace

// The table keeps a pointer to kWCodes, which has static storage and so outlives every use. The
// extern declaration in CommandTable.h gives this const object external linkage; without it the
// name would be local to this file.
const CommandTable kBuildAttributeCommands = make_table('W', kWCodes);

}  // namespace readerprobe
