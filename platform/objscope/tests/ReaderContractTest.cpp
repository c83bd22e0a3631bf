// The reader's contract as its callers rely on it: what a description
// yields through every class, none for null, unknown and out-of-range
// arguments, lists that end with 0, deterministic handles, and objects that
// stay valid until the reader dies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "TempFiles.h"
#include "kvx/kvx.h"

namespace {

// Reads one fixed description, contract.json, through a real reader and compares the answers with
// literal values, so the numbers in the tests and the fixture text must change together. SetUp
// writes the file, reads it and then fetches the type package; the tests start from those two
// pointers and reach symbols, types and loops through integer handles. The reader is built anew
// for each test, so nothing carries over from one to the next. Output variables often start at a
// value other than the expected one, which shows that the call wrote them. The determinism test
// stands apart from the fixture and compares two readers of its own.
class ReaderContractTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests may use file and types
  // without testing them for null.
  void SetUp() override {
    path = dir.write("contract.json", fixture_text("contract.json"));
    reader = std::make_unique<kvx::Ckorvex>(nullptr);
    file = reader->read_object_file(path.c_str());
    const char* text = nullptr;
    ASSERT_NE(file, nullptr) << reader->get_kvx_error_msg(text) << " " << (text ? text : "");
    // The package belongs to the current read, so it is fetched after read_object_file has
    // succeeded; after a failed read the reader answers null for it.
    types = reader->get_type_package();
    ASSERT_NE(types, nullptr);
  }

  // Linear search that gives the first match, or 0, the handle that stands for none. A misspelt
  // name therefore shows up as failed expectations further on, not here.
  kvx_sym global(const char* name) {
    for (int i = 0; i < file->get_num_global_syms(); ++i) {
      kvx_sym s = file->get_global_sym(i);
      // strcmp needs a real string, so a symbol without a name is passed over first.
      if (file->get_sym_name(s) && std::strcmp(file->get_sym_name(s), name) == 0) return s;
    }
    return 0;
  }
  // Works like global() but over the type package, and gives the type's handle, not its position
  // in the list. Code that needs the position has to search for it itself.
  kvx_type udt(const char* name) {
    for (int i = 0; i < types->get_num_udts(); ++i)
      if (std::strcmp(types->get_type_name(types->get_udt(i)), name) == 0) return types->get_udt(i);
    return 0;
  }

  // Members are destroyed in reverse order, so the reader goes before the directory that its input
  // was written to.
  TempDir dir;
  std::string path;
  std::unique_ptr<kvx::Ckorvex> reader;
  // Both pointers are borrowed from the reader and must not be deleted; they dangle once it is
  // gone.
  kvx::Ckvx_file_info* file = nullptr;
  kvx::Ckvx_type_package* types = nullptr;
};

TEST_F(ReaderContractTest, FileHeaderAndReaderTexts) {
  EXPECT_EQ(file->get_target_type(), 40);
  EXPECT_TRUE(file->is_big_endian());
  EXPECT_EQ(file->get_object_file_class(), 2u);
  EXPECT_EQ(file->get_compiler_id(), 1);
  EXPECT_EQ(file->get_compiler_flags(), 0x103u);
  // The address needs 33 bits. Cut to 32 it would come back as 0x1234.
  EXPECT_EQ(file->get_start_address(), 0x100001234u);
  unsigned int stamp = 9;
  EXPECT_TRUE(file->get_timestamp(stamp));
  EXPECT_EQ(stamp, 1234567u);
  EXPECT_STREQ(reader->get_name_of_target_specific_reader(), "json");
  EXPECT_NE(reader->get_product_version(), nullptr);
  const char* text = nullptr;
  // After a successful read the error code is 0 and there is no text, so callers must test the
  // text before they print it.
  EXPECT_EQ(reader->get_kvx_error_msg(text), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(reader->get_file_info(), file);
  // The end is exclusive: of the 64 bytes from 0x9000, 0x903f is the last inside and 0x9040 the
  // first outside.
  EXPECT_TRUE(file->is_address_in_file(0x9000 + 63));
  EXPECT_FALSE(file->is_address_in_file(0x9000 + 64));
}

TEST_F(ReaderContractTest, SectionsSegmentsRelocationsAndPages) {
  // Fatal on purpose, because the sections fetched below are dereferenced without a null test.
  ASSERT_EQ(file->get_num_sections(), 3);
  kvx::Ckvx_section_info* text = file->get_section(0);
  EXPECT_STREQ(text->get_name(), ".text");
  EXPECT_EQ(text->get_index(), 0);
  EXPECT_EQ(text->get_length(), 5u);
  // Run and load address differ only in bit 32, so cutting the run address to 32 bits would make
  // the two look equal.
  EXPECT_EQ(text->get_run_address(), 0x100008000u);
  EXPECT_EQ(text->get_load_address(), 0x8000u);
  EXPECT_EQ(text->get_offset(), 52u);
  EXPECT_EQ(text->get_file_offset(), 52u);
  EXPECT_EQ(text->get_flags(), 0x320u);
  EXPECT_TRUE(text->is_code() && text->is_allocated() && !text->is_writeable());
  // Compared by length because the first byte is 0, where a string comparison would already stop.
  EXPECT_EQ(std::memcmp(text->get_data(), "\x00\x7f\x0a\x41\x42", 5), 0);
  // The four page getters have four different values, so one that returned its neighbour's field
  // would fail.
  EXPECT_EQ(text->get_load_page(), 1);
  EXPECT_EQ(text->get_run_page(), 2);
  EXPECT_EQ(text->get_raw_load_page(), 3);
  EXPECT_EQ(text->get_raw_run_page(), 4);
  EXPECT_EQ(text->get_download_action(), 2);
  EXPECT_FALSE(text->is_always_swapped_in());
  EXPECT_EQ(text->get_num_run_page_entries(), 1u);
  EXPECT_EQ(text->get_run_page_entry_page(0), 7);
  EXPECT_EQ(text->get_run_page_entry_offset(0), 0x10u);
  ASSERT_EQ(text->get_num_relocs(), 2);
  EXPECT_EQ(text->get_reloc(1)->get_virtual_address(), 0x8004u);
  EXPECT_EQ(text->get_reloc(1)->get_index(), 2);
  // 0xc011 lies above the signed 16-bit range; sign-extended from 16 bits it would read as -16367.
  EXPECT_EQ(text->get_reloc(1)->get_relocation_type(), 0xc011);
  EXPECT_EQ(text->get_reloc(1)->get_reloc_kind(), 0);

  kvx::Ckvx_data_loader* loader = text->get_data_loader();
  ASSERT_NE(loader, nullptr);
  // Asking again gives the same loader, not a new one for each call.
  EXPECT_EQ(text->get_data_loader(), loader);
  unsigned char buffer[16] = {};
  // Copies bytes 1 to 3 of the five into the buffer and returns the buffer itself, so a non-null
  // result doubles as the success flag.
  EXPECT_EQ(loader->load(1, buffer, 3), buffer);
  EXPECT_EQ(std::memcmp(buffer, "\x7f\x0a\x41", 3), 0);
  // Without a buffer nothing is copied: the result points straight into the section's own bytes.
  EXPECT_EQ(loader->load(0, nullptr, 5), text->get_data());
  EXPECT_EQ(loader->load(3, buffer, 3), nullptr);           // past the end
  // With wrapping arithmetic ~0ul + 2 is 1, which a plain test of the sum against the length 5
  // would accept. The bounds check has to hold up without trusting that sum.
  EXPECT_EQ(loader->load(~0ul, buffer, 2), nullptr);        // offset + size overflows
  // Offset 5 equals the length, which is allowed as long as no byte is asked for.
  EXPECT_EQ(loader->load(5, buffer, 0), buffer);            // empty, at the end

  kvx::Ckvx_section_info* bss = file->get_section(1);
  EXPECT_EQ(bss->get_length(), 64u);
  // A section may have a length and still no bytes: 64 here, yet both the data and the loader are
  // null. Test the data pointer before reading get_length() bytes.
  EXPECT_EQ(bss->get_data(), nullptr);
  EXPECT_EQ(bss->get_data_loader(), nullptr);
  EXPECT_TRUE(bss->is_always_swapped_in());
  EXPECT_EQ(bss->get_download_action(), 0);

  kvx::Ckvx_section_info* unnamed = file->get_section(2);
  EXPECT_EQ(unnamed->get_name(), nullptr);
  EXPECT_EQ(unnamed->get_index(), 7);        // its own index differs from its position
  // The counterpart of the section above: length 0 with a non-null pointer. Null data, not a zero
  // length, marks a section without contents.
  EXPECT_NE(unnamed->get_data(), nullptr);   // has (zero) bytes
  EXPECT_EQ(unnamed->get_length(), 0u);

  ASSERT_EQ(file->get_num_segments(), 1);
  // All 32 low bits are set, so a sign extension on the way to a wider address type would show.
  EXPECT_EQ(file->get_segment(0)->get_run_address(), 0xffffffffu);
  // The argument is an overlay's number, not a position in a list. Number 3 is known although it
  // lacks a swap-out action, so a null action alone does not mean that the overlay is unknown; the
  // page number -1 does.
  EXPECT_EQ(file->get_overlay_page_number(3), 5);
  EXPECT_STREQ(file->swap_in_action(3), "in3");
  EXPECT_EQ(file->swap_out_action(3), nullptr);
  EXPECT_STREQ(file->is_swapped_in_action(3), "yes");
  EXPECT_EQ(file->get_overlay_page_number(4), -1);
  EXPECT_EQ(file->swap_in_action(4), nullptr);
}

// Every list answers none past its end and for negative indexes.
TEST_F(ReaderContractTest, IndexesOutsideTheirListsAnswerNone) {
  // A valid function, so that in the calls below the index is the one thing wrong.
  kvx_sym main = global("main");
  // Just below zero, far past the fixture's lists, and the lowest int, which cannot be negated
  // without overflow.
  for (int bad : {-1, 1000, INT32_MIN}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(file->get_section(bad), nullptr);
    EXPECT_EQ(file->get_segment(bad), nullptr);
    EXPECT_EQ(file->get_global_sym(bad), 0u);
    EXPECT_EQ(file->get_sym_by_name_index(bad), 0u);
    EXPECT_EQ(file->get_symbol_by_address_index(bad), 0u);
    EXPECT_EQ(file->get_func(bad), 0u);
    EXPECT_EQ(file->get_nonvoid_var(bad), 0u);
    EXPECT_EQ(file->get_label(bad), 0u);
    EXPECT_EQ(file->get_func_with_loops(bad), 0u);
    EXPECT_EQ(file->get_local_sym(main, bad), 0u);
    EXPECT_EQ(file->get_location(main, bad), nullptr);
    EXPECT_EQ(file->get_frame_range(main, bad), nullptr);
    EXPECT_EQ(file->get_category(main, bad), nullptr);
    EXPECT_EQ(file->func_get_toplevel_loop(main, bad), 0u);
    EXPECT_EQ(file->get_file_name(bad), nullptr);
    EXPECT_EQ(file->get_num_funcs_in_file(bad), 0);
    // Starts nonzero: a failing call has to reset the handle to 0, not merely return false.
    kvx_sym out = 1;
    EXPECT_FALSE(file->get_function_in_file(0, bad, out));
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(types->get_udt(bad), 0u);
    EXPECT_EQ(types->get_typedef(bad), 0u);
    // Name ids can be 0 or more, so none is -1 here and not 0 as it is for handles.
    EXPECT_EQ(types->get_udt_name_id(bad), -1);
    EXPECT_EQ(file->get_section(0)->get_reloc(bad), nullptr);
    // None is 0 here, which does not stand out from a page number, so callers should go by
    // get_num_run_page_entries().
    EXPECT_EQ(file->get_section(0)->get_run_page_entry_page(bad), 0);
    int line = 1, column = 1, further = 1;
    kvx::address_type address = 1;
    const char* name = "x";
    // A line query that fails must also clear the file name, or a caller could print the one left
    // over from an earlier entry.
    EXPECT_FALSE(file->get_lnno(main, bad, line, address, column, name, further));
    EXPECT_EQ(name, nullptr);
    EXPECT_FALSE(types->get_etor(udt("color"), bad, name, line));
  }
  // Walks that stop at 0 end right after the last entry.
  int n = file->get_num_global_syms();
  // With the fixture's five globals, index 4 still gives a symbol and index 5 gives 0, so a loop
  // may run until it meets 0 without asking for the count.
  EXPECT_NE(file->get_sym_by_name_index(n - 1), 0u);
  EXPECT_EQ(file->get_sym_by_name_index(n), 0u);
}

// Null handles, handles of the wrong kind and handles past the tables.
TEST_F(ReaderContractTest, NullAndUnknownHandlesAnswerNone) {
  // 0, an unknown tag, past the end of every table, high bits set, and a
  // handle whose low 32 bits are valid.
  const std::uint64_t unknown[] = {0, 0x40000001u, 0x10000000u + 5000, 0x20000000u + 5000, 0x30000000u + 5000,
                                   0xffffffffffffffffu, 0x110000001u};
  // Each value goes to symbol, loop and type queries alike. The last one, 0x110000001, would
  // become main's handle 0x10000001 if a lookup dropped the upper 32 bits, so the whole 64-bit
  // value has to be checked.
  for (std::uint64_t s : unknown) {
    SCOPED_TRACE(s);
    EXPECT_EQ(file->get_sym_name(s), nullptr);
    EXPECT_EQ(file->get_sym_second_name(s), nullptr);
    EXPECT_EQ(file->get_sym_type(s), 0u);
    EXPECT_FALSE(file->is_loaded_ok(s));
    EXPECT_EQ(file->get_symbol_type(s), 0);
    EXPECT_EQ(file->get_scope_type(s), 0);
    EXPECT_EQ(file->get_num_locations(s), 0);
    EXPECT_EQ(file->get_location(s, 0), nullptr);
    EXPECT_EQ(file->get_num_local_syms(s), 0);
    EXPECT_EQ(file->get_num_lnnos(s), 0);
    EXPECT_EQ(file->get_num_frame_ranges(s), 0);
    EXPECT_EQ(file->get_num_branches(s), 0);
    EXPECT_EQ(file->func_get_num_toplevel_loops(s), 0);
    EXPECT_EQ(file->get_num_sub_loops(s), 0);
    EXPECT_EQ(file->get_sub_loop(s, 0), 0u);
    kvx::loop_info info;
    // Fills the struct with ones, so the null name and the zero count below can only come from
    // get_loop_info clearing it, even though it fails.
    std::memset(&info, 0xff, sizeof info);
    EXPECT_FALSE(file->get_loop_info(s, info));
    EXPECT_EQ(info.name, nullptr);
    EXPECT_EQ(info.num_ranges, 0u);
    EXPECT_EQ(types->get_type_kind(s), 0);
    EXPECT_EQ(types->get_type_name(s), nullptr);
    EXPECT_EQ(types->get_display_name(s, true), nullptr);
    EXPECT_EQ(types->strip_type(s), 0u);
    EXPECT_FALSE(types->is_int(s));
    EXPECT_FALSE(types->is_struct(s));
    // These outputs start non-null and nonzero; after the failing queries the name must be null
    // and the type 0.
    const char* name = "x";
    kvx_type t = 1;
    int a = 1, b = 1, c = 1, d = 1;
    bool e = true, f = true, g = true, h = true;
    EXPECT_FALSE(types->get_mdata(s, 0, name, t, a, b, e, f, c, g, d));
    EXPECT_FALSE(types->get_mfunc(s, 0, name, t, a, b, e, f, g, h));
    EXPECT_FALSE(types->get_bclass(s, 0, t, a, b, e));
    EXPECT_FALSE(types->get_parameter(s, t, name, 0));
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(t, 0u);
  }
  // Handles of one kind are unknown to the operations of another.
  kvx_sym main = 0x10000001u;
  // The leading hex digit selects the kind: 1 for symbols, 2 for types, 3 for loops. The remaining
  // digits number the entries from 1, which keeps 0 free as the null handle.
  kvx_type first_type = 0x20000001u;
  kvx_loop first_loop = 0x30000001u;
  EXPECT_STREQ(file->get_sym_name(main), "main");
  EXPECT_EQ(file->get_sym_name(first_type), nullptr);
  EXPECT_EQ(file->get_sym_name(first_loop), nullptr);
  EXPECT_EQ(types->get_type_kind(first_type), tpk_void);
  EXPECT_EQ(types->get_type_kind(main), 0);
  EXPECT_EQ(file->get_num_sub_loops(first_loop), 1);
  // main does have loops, but they are reached through func_get_num_toplevel_loops; the sub-loop
  // queries accept loop handles and answer 0 for a function.
  EXPECT_EQ(file->get_num_sub_loops(main), 0);

  // The 7 must be gone after the failed search: the result is -1 and the handle becomes 0.
  kvx_sym found = 7;
  EXPECT_EQ(file->find_func_by_name(nullptr, found), -1);
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(file->find_label_by_name("no such", found), -1);
  EXPECT_EQ(file->get_name_table()->get_name_id(nullptr), -1);
  EXPECT_EQ(file->get_name_table()->get_name_id("no such"), -1);
  // Starts true so that the failed call has to set it to false.
  bool ok = true;
  EXPECT_EQ(file->demangle_name(nullptr, true, ok), nullptr);
  EXPECT_FALSE(ok);
}

// Pins exact numbers. Locals share the numbering with globals: main is 1 and its first local 2. A
// change to how handles are given out, or to the order of entries in the fixture, breaks this test
// and the literals used elsewhere.
TEST_F(ReaderContractTest, HandlesFollowTheDocumentedScheme) {
  EXPECT_EQ(global("main"), 0x10000001u);
  EXPECT_EQ(file->get_local_sym(global("main"), 0), 0x10000002u);
  EXPECT_EQ(udt("point"), 0x20000006u);
  EXPECT_EQ(file->func_get_toplevel_loop(global("main"), 0), 0x30000001u);
}

TEST_F(ReaderContractTest, SymbolListsAndLookups) {
  // Globals: not the locals argc, inner, tmp.
  ASSERT_EQ(file->get_num_global_syms(), 5);
  // Plain byte order of the raw names: '_' sorts before the lower-case letters, and 'Z' (0x5a)
  // before 'c' (0x63), which puts the mangled name ahead of _counter.
  const char* by_name[] = {"_Z6helperi", "_counter", "abs_sym", "main", "voidvar"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(file->get_sym_name(file->get_sym_by_name_index(i)), by_name[i]);
  // By address: 0x8100, 0x8800, 0x9000, 0x100008000, then abs_sym without an address.
  const char* by_address[] = {"_Z6helperi", "voidvar", "_counter", "main", "abs_sym"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(file->get_sym_name(file->get_symbol_by_address_index(i)), by_address[i]);
  // Gives the last symbol at or below the address: 0x8fff lies between voidvar at 0x8800, index 1,
  // and _counter at 0x9000. The next line asks one byte below the first symbol, so nothing
  // qualifies.
  EXPECT_EQ(file->find_address_index(0x8fff), 1);
  EXPECT_EQ(file->find_address_index(0x80ff), -1);
  EXPECT_EQ(file->find_closest_function(0x100008010), 3);  // inside main's range
  // The result is an index into the address order. _counter sits exactly at 0x9000 and voidvar
  // just before it, but neither is a function, so the search goes back to index 0.
  EXPECT_EQ(file->find_closest_function(0x9000), 0);       // nearest function below: helper
  EXPECT_EQ(file->find_closest_function(0x10), -1);

  // Functions by demangled name ("helper" < "main"); non-void variables;
  // labels (absolute symbols too).
  ASSERT_EQ(file->get_num_funcs(), 2);
  EXPECT_STREQ(file->get_sym_name(file->get_func(0)), "_Z6helperi");
  // voidvar is a variable too, but its void type keeps it out of this list.
  ASSERT_EQ(file->get_num_nonvoid_vars(), 1);
  EXPECT_STREQ(file->get_sym_name(file->get_nonvoid_var(0)), "_counter");
  ASSERT_EQ(file->get_num_labels(), 1);
  ASSERT_EQ(file->get_num_funcs_with_loops(), 1);
  EXPECT_EQ(file->get_func_with_loops(0), global("main"));

  kvx_sym s = 0;
  // The return value is a position and the handle goes into s. The position is neither the one in
  // the function list nor the one in name order: main is 1 and 3 there but 0 here. Test for -1,
  // not for 0, which is a valid hit.
  EXPECT_EQ(file->find_func_by_name("main", s), 0);
  EXPECT_EQ(s, global("main"));
  EXPECT_EQ(file->find_func_by_name("helper", s), 4);           // by second name
  EXPECT_EQ(file->find_nonvoid_var_by_name("counter", s), 1);   // leading underscore
  EXPECT_STREQ(file->get_sym_name(s), "_counter");
  // The name exists, but a search by kind answers none when the symbol is not of that kind.
  EXPECT_EQ(file->find_nonvoid_var_by_name("voidvar", s), -1);  // void
  EXPECT_EQ(file->find_label_by_name("abs_sym", s), 2);
  EXPECT_EQ(file->find_func_by_name("argc", s), -1);            // locals are not searched

  unsigned int index = 0;
  kvx::Ckvx_symbol_lookup* lookup = file->get_symbol_lookup();
  EXPECT_EQ(lookup->lookup_symbol("main", &index, false), global("main"));
  EXPECT_EQ(index, 0u);
  // The last argument decides whether static symbols count. With false, _counter stays hidden and
  // the index becomes -1 converted to unsigned, the largest unsigned int; with true the same name
  // is found.
  EXPECT_EQ(lookup->lookup_symbol("counter", &index, false), 0u);  // static
  EXPECT_EQ(index, static_cast<unsigned int>(-1));
  EXPECT_EQ(lookup->lookup_symbol("counter", &index, true), global("_counter"));
  // The index output is optional.
  EXPECT_EQ(lookup->lookup_symbol("main", nullptr, false), global("main"));
}

TEST_F(ReaderContractTest, SymbolDetails) {
  kvx_sym counter = global("_counter");
  EXPECT_EQ(file->get_symbol_type(counter), kvx_variable);
  EXPECT_EQ(file->get_scope_type(counter), kvx_scope_static);
  EXPECT_STREQ(file->get_static_file_name(counter), "a.c");
  EXPECT_EQ(file->get_sym_section(counter), 2u);
  EXPECT_TRUE(types->is_const(file->get_sym_type(counter)));
  // The top bit of the 32-bit value is set, so it must not be sign-extended.
  EXPECT_EQ(file->get_sym_value(global("abs_sym")), 0xdeadbeefu);
  kvx_sym helper = global("_Z6helperi");
  EXPECT_STREQ(file->get_sym_second_name(helper), "helper");
  EXPECT_TRUE(file->is_veneer(helper));
  // Not loaded ok does not mean unusable: the names and the veneer flag of this symbol are still
  // answered. Unknown handles answer false as well, so the flag cannot tell the two apart.
  EXPECT_FALSE(file->is_loaded_ok(helper));
  EXPECT_TRUE(file->is_loaded_ok(counter));
  bool ok = false;
  // The flag asks for the parameter list: true gives helper(int), while false gives just the
  // qualified name, as in ns::f below.
  EXPECT_STREQ(file->demangle_name("_Z6helperi", true, ok), "helper(int)");
  EXPECT_TRUE(ok);
  EXPECT_STREQ(file->demangle_name("_ZN2ns1fEv", false, ok), "ns::f");
  // A name that is not mangled gives null and not the name itself, so callers have to fall back to
  // the raw name.
  EXPECT_EQ(file->demangle_name("main", false, ok), nullptr);
  EXPECT_FALSE(ok);

  kvx_sym main = global("main");
  ASSERT_EQ(file->get_num_categories(main), 2);
  EXPECT_STREQ(file->get_category(main, 1), "entry");
  kvx::address_type low = 1, high = 1;
  EXPECT_TRUE(file->get_location_range(main, 0, low, high));
  EXPECT_EQ(low, 0x100008000u);
  EXPECT_EQ(high, 0x100008040u);
  // True does not imply a narrow range: this location answers with the whole address space, 0 to
  // ~0ul. Index 1 then fails because the symbol has no second location.
  EXPECT_TRUE(file->get_location_range(counter, 0, low, high));
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, ~0ul);
  EXPECT_FALSE(file->get_location_range(counter, 1, low, high));

  // A location has one accessor for each form it can take, and those that do not apply answer
  // null. Callers find the form by testing them in turn.
  kvx::Ckvx_location* address = file->get_location(main, 0);
  ASSERT_NE(address->get_address_inf(), nullptr);
  EXPECT_EQ(address->get_address_inf()->get_address(), 0x100008000u);
  EXPECT_EQ(address->get_register_inf(), nullptr);
  kvx_sym argc = file->get_local_sym(main, 0);
  kvx::Ckvx_location* indirect = file->get_location(argc, 0);
  EXPECT_EQ(indirect->get_address_inf(), nullptr);
  EXPECT_EQ(indirect->get_register_inf(), nullptr);
  ASSERT_NE(indirect->get_offset_inf(), nullptr);
  // Register and signed offset belong together: argc lies 8 below the value of register 13.
  EXPECT_EQ(indirect->get_offset_inf()->get_offset(), -8);
  EXPECT_EQ(indirect->get_offset_inf()->get_register(), 13u);
  // Locals nest: inner is a local of main and has tmp as its own local, so reaching all symbols
  // takes a recursive walk.
  kvx_sym tmp = file->get_local_sym(file->get_local_sym(main, 1), 0);
  // The location exists but has none of the forms. That differs from a null location, which is the
  // answer for an index out of range.
  kvx::Ckvx_location* none = file->get_location(tmp, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(!none->get_address_inf() && !none->get_register_inf() && !none->get_offset_inf() &&
              !none->get_CFA_based_inf());
}

TEST_F(ReaderContractTest, FunctionDetails) {
  kvx_sym main = global("main");
  ASSERT_EQ(file->get_num_local_syms(main), 2);
  EXPECT_STREQ(file->get_sym_name(file->get_local_sym(main, 1)), "inner");
  ASSERT_EQ(file->get_num_lnnos(main), 2);
  int line = 0, column = 0, further = 0;
  kvx::address_type address = 0;
  const char* name = nullptr;
  EXPECT_TRUE(file->get_lnno(main, 0, line, address, column, name, further));
  EXPECT_EQ(line, 12);
  EXPECT_EQ(address, 0x8000u);
  EXPECT_EQ(column, 3);
  EXPECT_STREQ(name, "main.c");
  EXPECT_EQ(further, 1);
  EXPECT_TRUE(file->get_lnno(main, 1, line, address, column, name, further));
  // The first entry left main.c in name, so null here proves that an entry without a file name
  // clears it and does not inherit the earlier one.
  EXPECT_EQ(name, nullptr);
  int first = 0, last = 0;
  EXPECT_TRUE(file->get_func_line_range(main, first, last));
  EXPECT_EQ(first, 12);
  EXPECT_EQ(last, 15);
  // inner has no line range; the failed call sets first to -1, so the earlier 12 cannot be
  // mistaken for its answer.
  EXPECT_FALSE(file->get_func_line_range(file->get_local_sym(main, 1), first, last));
  EXPECT_EQ(first, -1);
  EXPECT_EQ(file->get_frame_ptr_reg(main), 11);
  EXPECT_EQ(file->get_frame_size(main), 16u);
  EXPECT_EQ(file->get_register_mask(main), 0xf0u);

  ASSERT_EQ(file->get_num_frame_ranges(main), 2);
  kvx::Ckvx_frame_range* frame = file->get_frame_range(main, 0);
  // The range is a pair of addresses, start first and then end.
  EXPECT_EQ(frame->get_range()[0], 0x8000u);
  EXPECT_EQ(frame->get_range()[1], 0x8004u);
  EXPECT_EQ(frame->get_return_address_location()->get_register_inf()->get_register(), 14u);
  EXPECT_EQ(frame->get_prev_frame_ptr_location()->get_offset_inf()->get_offset(), -4);
  // A frame range may lack its return address location, so test for null before following it as
  // the lines above do for range 0.
  EXPECT_EQ(file->get_frame_range(main, 1)->get_return_address_location(), nullptr);

  ASSERT_EQ(file->get_num_reg_saves(main), 2);
  kvx::address_type start = 0, end = 0;
  int reg = 0;
  kvx::Ckvx_location* where = nullptr;
  EXPECT_TRUE(file->get_reg_save(main, 0, start, end, reg, where));
  EXPECT_EQ(reg, 4);
  ASSERT_NE(where, nullptr);
  EXPECT_EQ(where->get_CFA_based_inf()->get_offset(), -8);
  // Success with a null location: the register save is listed, but where it went is not known.
  // Check the pointer even when the call returns true.
  EXPECT_TRUE(file->get_reg_save(main, 1, start, end, reg, where));
  EXPECT_EQ(where, nullptr);

  ASSERT_EQ(file->get_num_branches(main), 2);
  EXPECT_TRUE(file->get_branch(main, 0, address, name));
  EXPECT_EQ(address, 0x8008u);
  EXPECT_STREQ(name, "helper");
  // get_num_branches still counts this entry, so a walk over the branches should skip a failed one
  // and go on. The address is reset to 0 and does not keep 0x8008.
  EXPECT_FALSE(file->get_branch(main, 1, address, name));  // its fetch fails
  EXPECT_EQ(address, 0u);
  ASSERT_EQ(file->get_num_returns(main), 1);
  EXPECT_TRUE(file->get_return(main, 0, address));
  EXPECT_EQ(address, 0x803cu);
}

TEST_F(ReaderContractTest, LoopTree) {
  kvx_sym main = global("main");
  ASSERT_EQ(file->func_get_num_toplevel_loops(main), 2);
  kvx_loop outer = file->func_get_toplevel_loop(main, 0);
  kvx::loop_info info = {};
  ASSERT_TRUE(file->get_loop_info(outer, info));
  EXPECT_STREQ(info.name, "outer");
  // A loop's code may lie in several pieces, each fetched by index with get_loop_range. Index 1 is
  // 0x8030 to 0x8038 and index 2 is past the end.
  EXPECT_EQ(info.num_ranges, 2u);
  EXPECT_EQ(info.num_sub_loops, 1u);
  EXPECT_STREQ(info.begin_file_name, "main.c");
  EXPECT_EQ(info.begin_line, 14);
  EXPECT_EQ(info.begin_column, 5);
  // Begin and end are filled independently: the end file is missing although the end line is
  // known.
  EXPECT_EQ(info.end_file_name, nullptr);
  EXPECT_EQ(info.end_line, 20);
  kvx::address_type low = 0, high = 0;
  EXPECT_TRUE(file->get_loop_range(outer, 1, low, high));
  EXPECT_EQ(low, 0x8030u);
  EXPECT_EQ(high, 0x8038u);
  EXPECT_FALSE(file->get_loop_range(outer, 2, low, high));
  ASSERT_EQ(file->get_num_sub_loops(outer), 1);
  kvx_loop sub = file->get_sub_loop(outer, 0);
  // The first child of loop 1 is number 3, not 2, so loops are not numbered depth first and a
  // child's handle cannot be computed from its parent's.
  EXPECT_EQ(sub, 0x30000003u);
  EXPECT_TRUE(file->get_loop_info(sub, info));
  // info still held outer's count of 1, so this shows that a reused struct is filled afresh.
  EXPECT_EQ(info.num_sub_loops, 0u);
  // The loop is in the function's list, yet its details cannot be had; callers must check the
  // result for each loop.
  EXPECT_FALSE(file->get_loop_info(file->func_get_toplevel_loop(main, 1), info));  // info_fails
}

TEST_F(ReaderContractTest, TypesAndTheirSpellings) {
  kvx_sym main = global("main");
  kvx_type fn = file->get_sym_type(main);
  EXPECT_EQ(types->get_type_kind(fn), tpk_function);
  EXPECT_TRUE(types->is_func(fn));
  EXPECT_TRUE(types->has_varargs(fn));
  // The flag chooses whether the keyword is spelled out before a user-defined type, also inside a
  // parameter list.
  EXPECT_STREQ(types->get_display_name(fn, false), "int (int, point *, ...)");
  EXPECT_STREQ(types->get_display_name(fn, true), "int (int, struct point *, ...)");
  kvx_type param = 0;
  const char* name = nullptr;
  EXPECT_TRUE(types->get_parameter(fn, param, name, 0));
  EXPECT_STREQ(name, "argc");
  EXPECT_TRUE(types->is_int(param));
  EXPECT_EQ(types->get_size_in_bits(param), 32);
  EXPECT_TRUE(types->get_parameter(fn, param, name, 1));
  // An unnamed parameter still succeeds; just its name is null.
  EXPECT_EQ(name, nullptr);
  EXPECT_TRUE(types->is_pointer(param));
  EXPECT_EQ(types->get_pointee_type(param), udt("point"));
  // The variable arguments do not count as a parameter: the function has two, and has_varargs
  // reports the rest.
  EXPECT_FALSE(types->get_parameter(fn, param, name, 2));

  // Typedefs are not seen through; qualifiers are.
  ASSERT_EQ(types->get_num_typedefs(), 1);
  kvx_type myint = types->get_typedef(0);
  EXPECT_TRUE(types->is_typedef(myint));
  // Callers that want the underlying type have to call strip_type first, as is done below.
  EXPECT_FALSE(types->is_int(myint));
  EXPECT_STREQ(types->get_typedef_name(myint), "myint");
  EXPECT_TRUE(types->is_int(types->strip_type(myint)));
  EXPECT_EQ(types->map_type_f(myint), types->strip_type(myint));
  kvx_type counter_type = file->get_sym_type(global("_counter"));
  EXPECT_TRUE(types->is_int(counter_type));
  EXPECT_STREQ(types->get_display_name(counter_type, false), "const int");
  EXPECT_EQ(types->map_type_d(counter_type), types->strip_type(counter_type));

  kvx_type point = udt("point");
  EXPECT_TRUE(types->is_struct(point) && types->is_udt(point) && !types->is_class(point));
  EXPECT_STREQ(types->get_display_name(point, true), "struct point");
  EXPECT_EQ(types->get_size_in_bits(point), 64);
  const char* member = nullptr;
  kvx_type member_type = 0;
  int offset = 0, access = 0, bits = 0, vtbl = 0;
  // The flags start true so that the false values checked below must have been written.
  bool bitfield = true, further = true, has_vtbl = true;
  EXPECT_TRUE(types->get_mdata(point, 1, member, member_type, offset, access, bitfield, further, bits, has_vtbl, vtbl));
  EXPECT_STREQ(member, "y");
  EXPECT_EQ(offset, 4);
  EXPECT_EQ(access, kvx_private);
  EXPECT_FALSE(bitfield || further || has_vtbl);
  EXPECT_FALSE(types->get_mdata(point, 2, member, member_type, offset, access, bitfield, further, bits, has_vtbl, vtbl));

  // Pointer to a pointer-to-function made on request, stable for the reader.
  kvx_type pointer = types->map_type_a(fn);
  EXPECT_STREQ(types->get_display_name(pointer, false), "int (*)(int, point *, ...)");
  // The same request gives the same handle, so handles of derived types can be compared with ==.
  EXPECT_EQ(types->map_type_a(fn), pointer);
  kvx_type made = types->map_type_a(pointer);
  // The extra star goes next to the first one inside the parentheses, since a function pointer is
  // spelled from the inside out.
  EXPECT_STREQ(types->get_display_name(made, false), "int (**)(int, point *, ...)");
  EXPECT_EQ(types->map_type_a(made), types->map_type_a(made));
  kvx_type volatile_int = types->map_type_c(types->get_type_by_code(kvx_code_int));
  // Adding a qualifier does not change what the kind tests answer.
  EXPECT_TRUE(types->is_volatile(volatile_int) && types->is_int(volatile_int));
  EXPECT_TRUE(types->is_double(types->get_type_by_code(kvx_code_double)));
  EXPECT_EQ(types->get_type_by_code(99), 0u);
  kvx_type array = types->map_type_e(file->get_sym_type(global("main")));
  // For a type it does not apply to, the mapping returns its argument and not 0, so a nonzero
  // result does not prove that there was an array.
  EXPECT_EQ(array, fn);  // not an array: itself

  kvx_type derived = udt("Derived");
  kvx_type base = 0;
  bool is_virtual = false;
  EXPECT_TRUE(types->get_bclass(derived, 0, base, offset, access, is_virtual));
  EXPECT_STREQ(types->get_type_name(base), "Base");
  EXPECT_EQ(access, kvx_protected);
  EXPECT_TRUE(is_virtual);
  kvx_type method = 0;
  int vtbl_index = 0;
  // Inline, pure and static start at the opposite of what is expected, so each must be written by
  // the call.
  bool is_inline = true, is_pure = false, is_static = true;
  EXPECT_TRUE(types->get_mfunc(derived, 0, member, method, access, vtbl_index, is_inline, is_virtual, is_pure, is_static));
  EXPECT_STREQ(member, "f");
  // The method has the same handle as main's type: one type entry can serve several users.
  EXPECT_EQ(method, fn);
  EXPECT_EQ(vtbl_index, 1);
  EXPECT_TRUE(is_virtual && is_pure && !is_inline && !is_static);

  int value = 0;
  EXPECT_TRUE(types->get_etor(udt("color"), 0, member, value));
  EXPECT_STREQ(member, "RED");
  // The value is the enumerator's own and not its position, which is 0.
  EXPECT_EQ(value, 2);
  EXPECT_STREQ(types->get_display_name(udt("color"), true), "enum color");

  kvx::Ckvx_name_table* names = file->get_name_table();
  int id = names->get_name_id("point");
  EXPECT_GE(id, 0);
  EXPECT_STREQ(names->get_name(id), "point");
  // get_udt_name_id takes a list position, not a handle, so the position of point is searched for
  // first. Were it missing, -1 would stay and the lookup would answer -1, which differs from any
  // real id.
  int point_index = -1;
  for (int i = 0; i < types->get_num_udts(); ++i)
    if (types->get_udt(i) == point) point_index = i;
  EXPECT_EQ(types->get_udt_name_id(point_index), id);
  EXPECT_EQ(types->get_typedef_name_id(0), names->get_name_id("myint"));
}

TEST_F(ReaderContractTest, FilesMappingsAndTexts) {
  ASSERT_EQ(file->get_num_files(), 2);
  EXPECT_STREQ(file->get_file_name(0), "main.c");
  ASSERT_EQ(file->get_num_funcs_in_file(0), 2);
  kvx_sym f = 0;
  EXPECT_TRUE(file->get_function_in_file(0, 1, f));
  EXPECT_EQ(f, global("_Z6helperi"));
  // File 1 exists but has no functions. An index out of range answers 0 too, so validity has to be
  // judged by get_num_files().
  EXPECT_EQ(file->get_num_funcs_in_file(1), 0);
  ASSERT_EQ(file->get_num_register_mappings(), 2u);
  const char* name = nullptr;
  int number = 0;
  // A mapping without a name is still a valid entry: the call succeeds and the number is set.
  EXPECT_TRUE(file->get_register_mapping(1, name, number));
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(number, 99);
  EXPECT_FALSE(file->get_register_mapping(2, name, number));
  // The argument is the text's own number, not a position.
  EXPECT_STREQ(file->get_numbered_text(7), "seven");
  EXPECT_EQ(file->get_numbered_text(8), nullptr);
  EXPECT_STREQ(file->get_flagged_text(1, true, 2), "one-two");
  // All three arguments form the key; changing just the flag finds nothing.
  EXPECT_EQ(file->get_flagged_text(1, false, 2), nullptr);
}

TEST_F(ReaderContractTest, BuildAttributesParseWithTheirParameters) {
  kvx::Ckvx_build_attributes* attributes = file->get_build_attributes();
  ASSERT_NE(attributes, nullptr);
  ASSERT_EQ(attributes->get_num_vendors(), 1);
  kvx::Ckvx_build_attributes::Vendor* vendor = attributes->find_vendor("aeabi");
  ASSERT_EQ(vendor, attributes->get_vendor(0));
  EXPECT_EQ(attributes->find_vendor("gnu"), nullptr);
  EXPECT_EQ(attributes->get_vendor(1), nullptr);

  // Says how the value of a tag is to be read. Left as constructed it gives the standard reading;
  // set() overrides one tag and reset() drops the overrides.
  kvx::Ckvx_build_attributes::ABI_attribute_parameter_info parameters;
  auto* parsed = attributes->parse_ABI_vendor(vendor, parameters);
  ASSERT_NE(parsed, nullptr);
  ASSERT_EQ(parsed->get_num_vectors(), 1);
  auto* vector = parsed->get_vector(0);
  EXPECT_EQ(vector->get_type(), 1);
  ASSERT_EQ(vector->get_num_attributes(), 3);
  using Attributes = kvx::Ckvx_build_attributes;
  // find_attribute searches by tag and get_attribute by position: tag 6 is at position 1. The cast
  // also checks the reading, since an attribute of another class gives null.
  auto* cpu = dynamic_cast<Attributes::ABI_string_attribute*>(vector->find_attribute(5));
  ASSERT_NE(cpu, nullptr);
  EXPECT_STREQ(cpu->get_value(), "C64");
  auto* arch = dynamic_cast<Attributes::ABI_numeric_attribute*>(vector->get_attribute(1));
  ASSERT_NE(arch, nullptr);
  EXPECT_EQ(arch->get_tag(), 6u);
  EXPECT_EQ(arch->get_value(), 10u);
  auto* both = dynamic_cast<Attributes::ABI_numeric_and_string_attribute*>(vector->find_attribute(32));
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->get_value(), 2u);
  EXPECT_STREQ(both->get_text(), "xyz");
  EXPECT_EQ(both->get_type(), 2);
  EXPECT_EQ(vector->find_attribute(7), nullptr);

  // Tag 6 read as a string swallows the rest of the vector.
  parameters.set(6, 1);
  auto* as_string = attributes->parse_ABI_vendor(vendor, parameters);
  ASSERT_NE(as_string, nullptr);
  // Three attributes become two: tag 5 is unchanged, and the bytes of tag 32 are now part of tag
  // 6's text. A wrong reading can thus go through without an error.
  EXPECT_EQ(as_string->get_vector(0)->get_num_attributes(), 2);
  EXPECT_NE(dynamic_cast<Attributes::ABI_string_attribute*>(as_string->get_vector(0)->get_attribute(1)), nullptr);
  // Drops the override for tag 6, so the failure below is due to tag 5 alone.
  parameters.reset();
  parameters.set(5, 7);  // an encoding that does not exist
  // One unusable encoding makes the whole parse fail; no partial result comes back.
  EXPECT_EQ(attributes->parse_ABI_vendor(vendor, parameters), nullptr);
  parameters.reset();
  EXPECT_NE(attributes->parse_ABI_vendor(vendor, parameters), parsed);  // a fresh parse
  EXPECT_EQ(attributes->parse_ABI_vendor(nullptr, parameters), nullptr);
}

// Reading another file keeps the objects of the first valid; a failed read
// leaves no current file but keeps them too.
TEST_F(ReaderContractTest, ObjectsLiveUntilTheReaderDies) {
  // Taken before the second read, so that the checks below use pointers and strings handed out for
  // the first file.
  kvx::Ckvx_section_info* text = file->get_section(0);
  const char* main_name = file->get_sym_name(global("main"));
  std::string other = dir.write("other.json", R"({"objscope": 1, "sections": [{"name": "only"}]})");
  kvx::Ckvx_file_info* second = reader->read_object_file(other.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, file);
  EXPECT_EQ(reader->get_file_info(), second);
  EXPECT_STREQ(second->get_section(0)->get_name(), "only");
  EXPECT_STREQ(text->get_name(), ".text");
  EXPECT_STREQ(main_name, "main");

  // After the failure the reader has no current file or types, but pointers obtained earlier still
  // work. Callers that need an earlier file must keep their own pointer, as get_file_info() no
  // longer gives it.
  EXPECT_EQ(reader->read_object_file((dir.path() + "/missing.json").c_str()), nullptr);
  EXPECT_EQ(reader->get_file_info(), nullptr);
  EXPECT_EQ(reader->get_type_package(), nullptr);
  const char* error = nullptr;
  EXPECT_EQ(reader->get_kvx_error_msg(error), kvx_err_cannot_open);
  // Searches for a part of the message, because the temporary directory in front of the file name
  // differs between runs.
  EXPECT_NE(std::strstr(error, "missing.json: No such file or directory"), nullptr);
  EXPECT_STREQ(second->get_section(0)->get_name(), "only");
  EXPECT_EQ(file->get_num_sections(), 3);
}

// Both readers exist at the same time, so equal handles cannot come from one reader reusing the
// state of another, and handles noted in one run can be compared with those of the next.
TEST(ReaderDeterminismTest, TwoReadsGiveTheSameHandles) {
  TempDir dir;
  std::string path = dir.write("contract.json", fixture_text("contract.json"));
  kvx::Ckorvex first(nullptr), second(nullptr);
  kvx::Ckvx_file_info* a = first.read_object_file(path.c_str());
  kvx::Ckvx_file_info* b = second.read_object_file(path.c_str());
  ASSERT_TRUE(a && b);
  // Equal counts come first, so that the loop bounded by a's count covers b's symbols as well.
  ASSERT_EQ(a->get_num_global_syms(), b->get_num_global_syms());
  for (int i = 0; i < a->get_num_global_syms(); ++i) {
    EXPECT_EQ(a->get_global_sym(i), b->get_global_sym(i));
    EXPECT_EQ(a->get_sym_by_name_index(i), b->get_sym_by_name_index(i));
    EXPECT_EQ(a->get_sym_type(a->get_global_sym(i)), b->get_sym_type(b->get_global_sym(i)));
  }
  kvx::Ckvx_type_package* ta = first.get_type_package();
  kvx::Ckvx_type_package* tb = second.get_type_package();
  for (int i = 0; i < ta->get_num_udts(); ++i) EXPECT_EQ(ta->get_udt(i), tb->get_udt(i));
  // Covers types made on request too, not just those listed in the file.
  EXPECT_EQ(ta->map_type_a(ta->get_udt(0)), tb->map_type_a(tb->get_udt(0)));
}

}  // namespace
