/*
 * Swaps readers in and out; a replaced one stays alive, a closed one is let go.
 */
#include "DriverState.h"

namespace readerprobe {

kvx::Ckorvex& DriverState::new_server() {
  if (current_server) replaced_servers.push_back(std::move(current_server));
  current_server.reset(new kvx::Ckorvex(nullptr));
  return *current_server;
}

void DriverState::close_server() {
  current_server.reset();
}

}  // namespace readerprobe
