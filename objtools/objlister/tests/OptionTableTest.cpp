/*
 * Runs the option scanner on small argument lists and compares the resulting fields, the file name
 * it picks and the text of its errors. Each case goes through one helper that builds an argv like
 * the one main receives, program name first and a null pointer last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OptionTable.h"

namespace objlister {
namespace {

// The texts stay in a static vector because the result points into them after the return. The next
// call overwrites that vector, so a file_name has to be examined before scan runs again.
CommandLine scan(std::vector<std::string> args) {
  args.insert(args.begin(), "objlister");
  static std::vector<std::string> keep;
  keep = args;  // file_name points into the argument texts
  std::vector<char*> argv;
  for (std::string& a : keep) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return scan_options(static_cast<int>(keep.size()), argv.data());
}

TEST(OptionTable, DefaultsWithOnlyAFileName) {
  CommandLine line = scan({"a.json"});
  ASSERT_NE(line.file_name, nullptr);
  EXPECT_STREQ(line.file_name, "a.json");
  const dump_options& o = line.options;
  EXPECT_TRUE(o.print_lnno && o.print_udts && o.print_syms);
  EXPECT_FALSE(o.details || o.quiet || o.sort || o.library_mode || o.hexdump);
  EXPECT_EQ(o.enhancements_version, 1);
  EXPECT_EQ(o.multiple, 1);
}

TEST(OptionTable, CombinedWordsSetTheirFields) {
  const dump_options o = scan({"--mw-reg", "--d2", "--dn", "--dss", "--testing", "x"}).options;
  EXPECT_TRUE(o.hexdump && o.sort && o.reloc_names && o.no_fakes);
  EXPECT_FALSE(o.print_udts);
  EXPECT_TRUE(o.details && o.d2 && o.quiet && o.dump_nothing);
  EXPECT_TRUE(o.dss && o.demangle_funcs_udts && o.testing);
  EXPECT_FALSE(o.full_demangle);
}

// The later word wins only on the field both set: --dnf turns full_demangle off again but leaves
// demangle_all_syms on. Fields that do not conflict add up, as --da followed by --df shows.
TEST(OptionTable, LaterDemangleOptionsOverrideEarlierOnes) {
  dump_options o = scan({"--daf", "--dnf", "x"}).options;
  EXPECT_TRUE(o.demangle_funcs_udts && o.demangle_all_syms);
  EXPECT_FALSE(o.full_demangle);
  o = scan({"--da", "--df", "x"}).options;
  EXPECT_TRUE(o.full_demangle && o.demangle_all_syms);
}

// Reading stops at the first character that is no digit, so "0x10" gives 0, and values too large
// for an int stop at its limits.
TEST(OptionTable, NumericOperandsReadAsDecimal) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"3", 3},           {"  -7", -7},        {"+12abc", 12},         {"abc", 0},
               {"", 0},            {"0x10", 0},         {"99999999999", 2147483647},
               {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(scan({"--multiple", c.text, "f"}).options.multiple, c.value) << c.text;
    EXPECT_EQ(scan({"--version", c.text, "f"}).options.enhancements_version, c.value) << c.text;
  }
  // A version of 0 stays 0 in the cases above; together with --testing it becomes 1.
  EXPECT_EQ(scan({"--version", "0", "--testing", "f"}).options.enhancements_version, 1);
}

// The position is one plus the number of words the options took. For "f --d1" that is 2, which is
// the option itself; for a lone --sort it is the null that ends argv.
TEST(OptionTable, FileNamePositionCountsTheWordsOptionsUsed) {
  EXPECT_STREQ(scan({"--d1", "f"}).file_name, "f");
  // Options behind the file name still apply, and move the position onto themselves.
  CommandLine behind = scan({"f", "--d1"});
  EXPECT_TRUE(behind.options.details);
  EXPECT_STREQ(behind.file_name, "--d1");
  EXPECT_EQ(scan({"--sort"}).file_name, nullptr);
  // An operand is taken whatever it looks like.
  CommandLine sym = scan({"--sym", "-weird", "lib.a"});
  EXPECT_EQ(sym.options.sym_name, "-weird");
  EXPECT_TRUE(sym.options.library_mode);
  EXPECT_STREQ(sym.file_name, "lib.a");
}

TEST(OptionTable, RefusedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-x", "f"}, "Error: unrecognized switch \"-x\".\n"},
      {{"--mw-reg", "-f", "f"}, "Error: unrecognized switch \"-f\".\n"},
      {{"f", "--D1"}, "Error: unrecognized switch \"--D1\".\n"},
      {{"--sym"}, "Error: switch \"--sym\" needs an operand.\n"},
      {{"f", "--multiple"}, "Error: switch \"--multiple\" needs an operand.\n"},
  };
  for (const Case& c : cases) {
    // Acceptance has to fail explicitly, since without an exception the message comparison would
    // simply be skipped.
    try {
      scan(c.args);
      ADD_FAILURE() << "accepted " << c.args[0];
    } catch (const OptionError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace objlister
