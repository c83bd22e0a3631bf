// objscope_elf_bench <file> <rounds>: reads an ELF file with libobjscope and
// walks every global symbol (name, value, type and its display name,
// locations, locals), `rounds` times.  Prints the seconds per round, the
// peak resident memory in KiB and a checksum of what it read.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kvx/kvx.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: objscope_elf_bench <file> <rounds>\n");
    return 2;
  }
  int rounds = std::atoi(argv[2]);
  unsigned long long checksum = 0;
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    kvx::Ckorvex reader(nullptr);
    kvx::Ckvx_file_info* file = reader.read_object_file(argv[1]);
    if (!file) {
      const char* text = nullptr;
      reader.get_kvx_error_msg(text);
      std::fprintf(stderr, "%s\n", text ? text : "read failed");
      return 1;
    }
    kvx::Ckvx_type_package* types = reader.get_type_package();
    for (int i = 0; i < file->get_num_global_syms(); ++i) {
      kvx_sym s = file->get_global_sym(i);
      const char* name = file->get_sym_name(s);
      checksum += name ? std::strlen(name) : 0;
      checksum += file->get_sym_value(s);
      if (const char* type = types->get_display_name(file->get_sym_type(s), true)) checksum += std::strlen(type);
      for (int j = 0; j < file->get_num_locations(s); ++j)
        if (kvx::Ckvx_location* where = file->get_location(s, j))
          if (where->get_address_inf()) checksum += where->get_address_inf()->get_address();
      checksum += static_cast<unsigned long long>(file->get_num_local_syms(s) + file->get_num_lnnos(s));
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.6f %ld %llu\n", seconds / rounds, usage.ru_maxrss, checksum);
  return 0;
}
