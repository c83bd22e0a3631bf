/*
 * Turns the argument list into a dump_options record by way of one table, kOptions, whose rows
 * hold an option word, whether it takes an operand, and a small function that sets the fields.
 * scan_options looks each argument up with find_option, applies the row at once and counts the
 * arguments used, and that count then gives the place of the file name. Rows write to one shared
 * record in command-line order, so where two options set the same field the later one wins. A bad
 * command line leaves by an OptionError that carries the finished message.
 */
#include "OptionTable.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace objlister {

namespace {

// A decimal operand: leading blanks and a sign allowed, reading stops at the
// first other character, no digits give 0; values beyond int are clamped.
int decimal_operand(const char* text) {
  errno = 0;
  // On overflow strtol returns LONG_MAX or LONG_MIN. Where long is wider than int the two tests
  // below do the clamping, so 3000000000 becomes INT_MAX; where both have the same width strtol
  // has already clamped and the tests never hold.
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// One option. apply is a plain function pointer, so the lambdas in the table cannot capture
// anything and must work through o and operand; operand is null when takes_operand is false.
struct OptionRow {
  const char* word;
  bool takes_operand;
  void (*apply)(dump_options& o, const char* operand);
};

// Words are matched whole, so short options cannot be joined: "-hr" is not "-h -r" but an
// unrecognized switch. The order of the rows has no effect while the words are distinct. No row
// sets print_lnno, print_udts or print_syms back to true, so an option that clears one of them
// cannot be undone by a later one.
const OptionRow kOptions[] = {
    {"--headers-only", false, [](dump_options& o, const char*) { o.headers_only = true; }},
    {"-h", false, [](dump_options& o, const char*) { o.hexdump = true; }},
    {"--be", false, [](dump_options& o, const char*) { o.be = true; }},
    {"--le", false, [](dump_options& o, const char*) { o.le = true; }},
    {"--d1", false, [](dump_options& o, const char*) { o.details = true; }},
    {"--d2", false, [](dump_options& o, const char*) { o.details = o.d2 = true; }},
    {"--dn", false, [](dump_options& o, const char*) { o.quiet = o.dump_nothing = true; }},
    {"--dn2", false, [](dump_options& o, const char*) { o.quiet = true; }},
    {"--show-thumb", false, [](dump_options& o, const char*) { o.show_thumb = true; }},
    {"--sort", false, [](dump_options& o, const char*) { o.sort = true; }},
    {"--sort_udts", false, [](dump_options& o, const char*) { o.sort_udts = true; }},
    {"-s", false, [](dump_options& o, const char*) { o.interactive = true; }},
    {"-i", false, [](dump_options& o, const char*) { o.idata_only = true; }},
    {"-l", false, [](dump_options& o, const char*) { o.halcyra_enhancements = true; }},
    {"--sym", true,
     [](dump_options& o, const char* operand) {
       // --sym and --libobj both switch to library mode, and each has its own has_ flag, so the
       // two can be given together.
       o.library_mode = o.has_sym_name = true;
       o.sym_name = operand;
     }},
    {"--libobj", true,
     [](dump_options& o, const char* operand) {
       o.library_mode = o.has_libobj_name = true;
       o.libobj_name = operand;
     }},
    {"--version", true, [](dump_options& o, const char* operand) { o.enhancements_version = decimal_operand(operand); }},
    {"--multiple", true, [](dump_options& o, const char* operand) { o.multiple = decimal_operand(operand); }},
    {"--df", false, [](dump_options& o, const char*) { o.demangle_funcs_udts = o.full_demangle = true; }},
    {"--da", false,
     [](dump_options& o, const char*) {
       // Clearing full_demangle makes the order matter: "--df --da" ends with simple names, while
       // "--da --df" ends with the same three flags as --daf.
       o.demangle_funcs_udts = o.demangle_all_syms = true;
       o.full_demangle = false;
     }},
    {"--daf", false,
     [](dump_options& o, const char*) { o.demangle_funcs_udts = o.full_demangle = o.demangle_all_syms = true; }},
    {"--dnf", false,
     [](dump_options& o, const char*) {
       // demangle_all_syms is left as it was, so "--da --dnf" still demangles symbols that are not
       // functions.
       o.demangle_funcs_udts = true;
       o.full_demangle = false;
     }},
    {"-1", false, [](dump_options& o, const char*) { o.pass1 = true; }},
    {"-r", false, [](dump_options& o, const char*) { o.reloc_names = true; }},
    {"--no-lnno", false, [](dump_options& o, const char*) { o.print_lnno = false; }},
    {"--no-udts", false, [](dump_options& o, const char*) { o.print_udts = false; }},
    {"--no-sym", false, [](dump_options& o, const char*) { o.print_syms = false; }},
    {"-t", false, [](dump_options& o, const char*) { o.type_ptrs = true; }},
    {"--no-fakes", false, [](dump_options& o, const char*) { o.no_fakes = true; }},
    {"--mw-reg", false,
     [](dump_options& o, const char*) {
       // A shorthand for -h, --sort, -r, --no-fakes and --no-udts; it sets the same fields as
       // those rows and has to follow them if they change.
       o.hexdump = o.sort = o.reloc_names = o.no_fakes = true;
       o.print_udts = false;
     }},
    {"--dss", false,
     [](dump_options& o, const char*) {
       // The demangling part is the same pair of settings as --dnf, so a --df given later still
       // turns full names on.
       o.dss = o.demangle_funcs_udts = true;
       o.full_demangle = false;
     }},
    {"--dvt", false, [](dump_options& o, const char*) { o.dvt = true; }},
    {"--testing", false,
     [](dump_options& o, const char*) {
       // The version is overwritten here, so "--version 0 --testing" runs with 1 and "--testing
       // --version 0" with 0.
       o.testing = true;
       o.enhancements_version = 1;
     }},
};

// Compares the whole word with each row in turn. The result points into the static table, so it
// stays valid; null means that the word is no option.
const OptionRow* find_option(const char* word) {
  for (const OptionRow& row : kOptions)
    if (std::strcmp(row.word, word) == 0) return &row;
  return nullptr;
}

}  // namespace

// The file name is found by counting, not by remembering which word was no option, so the options
// have to come before it. For "objlister -h --sym foo lib.a" the options use up three arguments,
// and argv[1 + 3] is lib.a.
CommandLine scan_options(int argc, char** argv) {
  CommandLine line;
  int used = 0;
  for (int i = 1; i < argc; ++i) {
    const OptionRow* row = find_option(argv[i]);
    if (!row) {
      // A leading '-' makes an unknown word an error, a lone "-" included. Other words, such as
      // the file name, are passed over and not added to used.
      if (argv[i][0] == '-') throw OptionError(std::string("Error: unrecognized switch \"") + argv[i] + "\".\n");
      continue;
    }
    const char* operand = nullptr;
    if (row->takes_operand) {
      // An operand-taking option must not be the last argument: there would
      // be nothing to take, and the file name would lie behind the list.
      if (i + 1 >= argc) throw OptionError(std::string("Error: switch \"") + argv[i] + "\" needs an operand.\n");
      // Stepping i here keeps the operand from being looked up as an option itself: in "--sym -h"
      // the symbol name is "-h". The operand and its option word are counted separately, so such a
      // pair adds 2 to used.
      operand = argv[++i];
      ++used;
    }
    row->apply(line.options, operand);
    ++used;
  }
  // The 1 stands for argv[0]. With "objlister -h" the position is 2, equal to argc, and file_name
  // becomes null.
  int position = 1 + used;
  line.file_name = position < argc ? argv[position] : nullptr;
  return line;
}

// The adjacent literals form one string with static storage, so the caller must not free it.
// Nothing ties the text to kOptions; a new row needs its line added here by hand.
const char* usage_text() {
  return "Usage: objlister [options] <file name>\n"
         "  --headers-only: read in only the sections, no debug info. This is a good way\n"
         "       to see what the processor is, endianness, and section addresses/sizes.\n"
         "  -h: hex dump of each section's data\n"
         "  --be: big endian (needed for GNU/ARM objects)\n"
         "  --le: little endian (needed for GNU/ARM objects)\n"
         "  -l: do optional Halcyra enhancements, and see what HLY sees.\n"
         "  --d1: dump some details\n"
         "  --d2: dump tons of details\n"
         "    If you use either '--d1' or '--d2', the object file specific reader\n"
         "      will dump out first, then \"Generic Information:\", followed\n"
         "      by the generic dump information.\n"
         "  --dn: dump very little, and print out milliseconds used to load.\n"
         "  --dn2: Similar to --dn. Actually dumps everything to /dev/null,\n"
         "        for better benchmarking.\n"
         "  -s: show status messages from the KVX\n"
         "  --show-thumb: Show the ARM/thumb mode indicators\n"
         "  -i: dump ONLY \".idata*\" sections, for RAM init. Also throws -h & -l\n"
         "  --sym <symbol>: find this sym in a library\n"
         "  --libobj <object-file-name>: extract this object file from a library\n"
         "  --df: for each function & udt, try to FULLY demangle the name\n"
         "  --dnf: for each function & udt, demangle the name; just the simple name\n"
         "  --da: for each symbol & udt, do a simple demangle.\n"
         "  --daf: for each symbol & udt, fully demangle the name\n"
         "  --sort: sort symbols & UDTs by name.\n"
         "          WARNING: reloc sym numbers will now be wrong.\n"
         "  --dss: dump the list of symbols sorted by the original/mangled name,\n"
         "         dump the list of symbols sorted by address,\n"
         "         dump the 3 lists of symbols sorted by demangled name,\n"
         "         (The last 3 lists are functions, non-void variables, and labels.)\n"
         "         dump the functions in which file info.\n"
         "         This will also throw the --dnf switch.\n"
         "  --sort_udts: sort UDTs by name.\n"
         "  -1: do pass 1 enhancements (speed up providing less info)\n"
         "  --multiple <num>: read the file in <num> times (for timing), use decimal num\n"
         "  -r: enhance reloc printing, by printing the names of sections & syms.\n"
         "  --no-lnno: Don't print any line numbers. Useful for dumping libraries.\n"
         "  --no-udts: Don't print the UDTs.\n"
         "  --no-sym: Don't print the symbols.\n"
         "  -t: Print out hex pointers to types. Automatic with --d1 or --d2.\n"
         "      If the type is a ptr to a struct, the ptr is stripped out as well.\n"
         "  --dvt: dump variable's type\n"
         "  --no-fakes: used by the Mapwright regression. When printing\n"
         "     UDT names, don't print .fake* or .tg*\n"
         "  --mw-reg: for the Mapwright regression, set these flags:\n"
         "     -h --sort -r --no-udts --no-fakes -f\n"
         "  --version <version #>: The enhancements version. Current range: 0 thru 1.\n"
         "  --testing: for the old KVX testsuite, suppress some info.\n";
}

}  // namespace objlister
