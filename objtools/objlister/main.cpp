// objlister: prints everything the object-file reader reports about one
// object file or one member of an archive.
#include <cstdio>
#include <ctime>
#include <exception>

#include "DumpContext.h"
#include "Dumper.h"
#include "Loader.h"
#include "OptionTable.h"
#include "ReaderGeneration.h"

namespace {

// clock() counts ticks of processor time, not elapsed time. At 1000000 ticks a second, 2500 ticks
// give 2.5 milliseconds.
double milliseconds_since(std::clock_t start) {
  return static_cast<double>(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
}

void report_reader_error(kvx::Ckorvex& reader) {
  const char* text = nullptr;
  int code = reader.get_kvx_error_msg(text);
  if (code == 0) return;
  std::printf("Error: error code: %d\n", code);
  if (text) std::printf("Error: error string: %s\n", text);
}

// Returns only 0 or 1; the fuzz target traps on any other status.
int run(int argc, char** argv) {
  std::printf("Korvex Dumper\n\n\n");
  std::fflush(stdout);
  if (argc < 2) {
    std::fputs(objlister::usage_text(), stderr);
    return 1;
  }
  objlister::CommandLine line;
  try {
    line = objlister::scan_options(argc, argv);
  } catch (const objlister::OptionError& e) {
    std::fputs(e.what(), stderr);
    return 1;
  }
  // The reader is asked for its generation before it loads anything.
  if (objtools::refuse_other_reader_generation()) return 1;
  // A reference into line, which therefore has to live as long as the context built on it.
  objlister::dump_options& options = line.options;
  objlister::DumpContext context(options);
  std::clock_t start = std::clock();
  try {
    objlister::Loader(context, line.file_name).load_all();
  } catch (const objlister::ArchiveError& e) {
    std::fputs(e.what(), stdout);
    return 1;
  }
  // Written with printf directly, since quiet silences what goes through dump_printf.
  if (options.quiet)
    std::printf("KVX read time: %f milliseconds for initial read\n", milliseconds_since(start));
  objlister::Dumper(context).dump_generic_information();
  if (context.reader) report_reader_error(*context.reader);
  if (options.quiet && !options.dump_nothing)
    std::printf("KVX read time: %f milliseconds total.\n", milliseconds_since(start));
  // The file pointer is cleared before the reader goes, so the context never holds it without a
  // reader behind it.
  context.file_info = nullptr;
  context.reader.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    // Flushing first puts the dump text gathered in stdout ahead of the error message when both
    // streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
}
