// The option record of one objlister run: filled by the option scan, read by
// the load and by every printer.
#pragma once

#include <string>

namespace objlister {

struct dump_options {
  bool headers_only = false;
  bool details = false;
  bool d2 = false;
  bool hexdump = false;
  bool be = false;
  bool le = false;
  bool quiet = false;
  bool dump_nothing = false;
  bool show_thumb = false;
  bool sort = false;
  bool sort_udts = false;
  bool interactive = false;
  bool idata_only = false;
  bool halcyra_enhancements = false;
  bool library_mode = false;
  bool has_sym_name = false;
  std::string sym_name;
  bool has_libobj_name = false;
  std::string libobj_name;
  int enhancements_version = 1;
  int multiple = 1;
  bool demangle_funcs_udts = false;
  bool full_demangle = false;
  bool demangle_all_syms = false;
  bool pass1 = false;
  bool reloc_names = false;
  bool print_lnno = true;
  bool print_udts = true;
  bool print_syms = true;
  bool type_ptrs = false;
  bool no_fakes = false;
  bool dss = false;
  bool dvt = false;
  bool testing = false;
};

}  // namespace objlister
