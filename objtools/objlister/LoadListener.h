// The listener that hears of load progress during an interactive load (-s)
// and writes each report directly to standard output.
#pragma once

#include "kvx/kvx.h"

namespace kvx {

class my_listener_type : public Ckvx_loading_status_listener {
 public:
  ~my_listener_type() override {}
  int percent_complete(int percent) override;
  void loading_step_changed(const char* text) override;
  void loading_warning(const char* text) override;
};

}  // namespace kvx
