/*
 * Turns each load report into one printf line, bypassing the dump's gathered text and the quiet
 * option; null texts print as empty.
 */
#include "LoadListener.h"

#include <cstdio>

namespace kvx {

int my_listener_type::percent_complete(int percent) {
  std::printf("Percent complete of load: %d%%\n", percent);
  return 0;
}

void my_listener_type::loading_step_changed(const char* text) {
  std::printf("Loading step changed: %s\n", text ? text : "");
}

void my_listener_type::loading_warning(const char* text) { std::printf("Loading warning: %s\n", text ? text : ""); }

}  // namespace kvx
