// What every command of a run shares: the readers, the selections, the
// option flags, the timers and the abort count.  One instance per process,
// shared by the top-level script and every script it includes.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ReaderLink.h"

namespace readerprobe {

// The last data-member (or base-class) query.
struct MemberQuery {
  kvx_type type = 0;
  int loc = 0;
  bool is_bitfield = false;
  int bitfld_size = 0;
};

struct LineEntry {
  int line = 0;
  std::uint64_t address = 0;
  std::string file_name;
};

// A section length override passed to the reader while a file is opened.
struct TestingRequest {
  int section_number = 0;
  int length = 0;
  bool active = false;
};

struct DriverState {
  using BuildAttributes = kvx::Ckvx_build_attributes;

  // The reader made by the last open.  Readers that a later open replaces
  // stay alive in `replaced_servers` until the run ends, since the type
  // package of an earlier open may still be in use.
  std::shared_ptr<kvx::Ckorvex> current_server;
  std::vector<std::shared_ptr<kvx::Ckorvex>> replaced_servers;

  ReaderLink<kvx::Ckvx_file_info> file_info;
  ReaderLink<kvx::Ckvx_type_package> type_package;
  kvx_sym current_symbol = 0;
  kvx_sym current_function = 0;
  kvx_type current_type = 0;
  std::vector<kvx_type> type_stack;
  ReaderLink<kvx::Ckvx_section_info> current_section;
  int overlay_page = -1;
  int download_action = -1;
  MemberQuery member_query;
  LineEntry current_line_entry;

  bool continue_after_abort = false;
  bool big_endian_requested = false;
  bool little_endian_requested = false;
  bool thumb_mode = false;
  bool halcyra_enhancements_requested = false;
  int enhancements_version = 0;
  TestingRequest testing_request;

  ReaderLink<BuildAttributes> build_attributes;
  ReaderLink<BuildAttributes::Vendor> current_vendor;
  ReaderLink<BuildAttributes::ABI_vendor_attributes> vendor_attributes;

  // Not-a-date-time until M 0 and M 1 set them.
  boost::posix_time::ptime timer_start;
  boost::posix_time::ptime timer_end;

  unsigned int abort_count = 0;

  // Makes a new reader the current one; the one it replaces is kept.
  kvx::Ckorvex& new_server();
  // Destroys the current reader (if any); everything linked to it then
  // reads as absent.
  void close_server();
};

}  // namespace readerprobe
