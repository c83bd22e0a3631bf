// Times, side by side in one run: (1) the reader reading a generated
// description of 20000 functions, variables and types, against jsoncpp
// parsing the same bytes alone; (2) find_func_by_name for every function,
// against walking every function's name.  Prints both ratios.
#include <json/json.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kvx/kvx.h"

namespace {

constexpr int kSymbols = 20000;
constexpr int kRounds = 5;

// Depends only on the constants, so every run measures the same bytes. Even-numbered symbols are
// functions and odd ones variables, 10000 of each.
std::string description() {
  std::ostringstream out;
  out << "{\"objscope\": 1, \"types\": [{\"id\": \"int\", \"kind\": \"base\", \"encoding\": \"int\"},"
         " {\"id\": \"fn\", \"kind\": \"function\", \"target\": \"int\", \"parameters\": [{\"type\": \"int\"}]}";
  // Adds 2000 structs. Each can begin with a comma because two types are already in the list.
  for (int i = 0; i < kSymbols / 10; ++i)
    out << ", {\"id\": \"s" << i << "\", \"kind\": \"struct\", \"name\": \"s" << i
        << "\", \"members\": [{\"name\": \"a\", \"type\": \"int\"}, {\"name\": \"b\", \"type\": \"int\", \"offset\": 4}]}";
  out << "], \"symbols\": [";
  for (int i = 0; i < kSymbols; ++i) {
    if (i) out << ", ";
    bool function = i % 2 == 0;
    // Addresses are 16 bytes apart: sym2 is a function at 4096 + 32 = 4128.
    out << "{\"name\": \"sym" << i << "\", \"kind\": \"" << (function ? "function" : "variable")
        << "\", \"type\": \"" << (function ? "fn" : "int") << "\", \"locations\": [{\"address\": " << 4096 + 16 * i
        << "}]" << (function ? ", \"function\": {\"lines\": [{\"line\": 1, \"address\": 4096}]}" : "") << "}";
  }
  out << "]}";
  return out.str();
}

template <class F>
double best_seconds(F run) {
  // Starts above any real round, so the first one replaces it. Keeping the minimum favours the
  // round least disturbed by other work.
  double best = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

}  // namespace

int main() {
  std::string text = description();
  char path[] = "/tmp/objscope-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 1;
  // mkstemp has created the file and written its name into path; the stream below opens it by that
  // name.
  close(fd);
  // The temporary stream is destroyed at the end of this statement, which flushes the text before
  // anything reads it.
  std::ofstream(path) << text;

  // The tree is built and destroyed inside the timed call, just as the reader is in the load
  // measurement.
  double parse = best_seconds([&] {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  });
  double load = best_seconds([&] {
    kvx::Ckorvex reader(nullptr);
    if (!reader.read_object_file(path)) std::puts("load failed");
  });

  kvx::Ckorvex reader(nullptr);
  kvx::Ckvx_file_info* file = reader.read_object_file(path);
  // Done before the result is tested, so the file is removed on failure too.
  unlink(path);
  if (!file) return 1;
  int functions = file->get_num_funcs();
  // Collects results and is printed at the end, so the compiler cannot drop the timed loops.
  std::size_t sink = 0;
  double walk = best_seconds([&] {
    for (int i = 0; i < functions; ++i) sink += std::string(file->get_sym_name(file->get_func(i))).size();
  });
  double lookups = best_seconds([&] {
    kvx_sym found = 0;
    // Looks up every hundredth function: 10000 functions give 100 lookups, the functions / 100
    // that the ratio divides by.
    for (int i = 0; i < functions; i += 100) sink += file->find_func_by_name(file->get_sym_name(file->get_func(i)), found);
  });
  std::printf("description: %zu bytes, %d symbols\n", text.size(), kSymbols);
  std::printf("json parse alone: %.4f s  reader load: %.4f s  ratio %.2f\n", parse, load, load / parse);
  std::printf("name walk (%d): %.6f s  lookups (%d): %.6f s  ratio per call %.1f (sink %zu)\n", functions, walk,
              functions / 100, lookups, (lookups / (functions / 100)) / (walk / functions), sink % 10);
  return 0;
}
