// The dump of a file whose reader gives no type package: every type line is
// written empty and the run goes on.
#include <gtest/gtest.h>

#include <string>

#include "Dumper.h"

namespace objlister {
namespace {

TEST(DumpWithoutTypes, SymbolAndTypeListsStillRun) {
  dump_options options;
  options.dvt = true;
  options.type_ptrs = true;
  DumpContext context(options);
  context.reader.reset(new kvx::Ckorvex(nullptr));
  std::string path = std::string(OBJLISTER_TEST_DIR) + "/fixtures/symbols.json";
  context.file_info = context.reader->read_object_file(path.c_str());
  ASSERT_NE(context.file_info, nullptr);
  context.types.reset(nullptr);
  Dumper dumper(context);
  testing::internal::CaptureStdout();
  dumper.symbols.dump_symbols("");
  dumper.types.dump_udts();
  dumper.types.dump_typedefs();
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  // Without types no symbol is a function: main gets no detail.
  EXPECT_NE(out.find("    name: _Z4mainv\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    type: \n    stripped type pointer: 0x0\n    size: 0\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Dumping the variable's UDT type"), std::string::npos) << out;
  EXPECT_NE(out.find("  No user defined types.\n  No typedefs.\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace objlister
