// O, C and D: opening object files and library members, closing the
// reader, and requesting the optional enhancements.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "CommandContext.h"
#include "Commands.h"

namespace readerprobe {

namespace {

enum class OpenForm { plain, expected_code, library_member };

// What an O line asks for.
struct OpenRequest {
  OpenForm form = OpenForm::plain;
  int expected_code = 0;
  std::string path;     // object file, or library member
  std::string library;  // library form only
};

std::optional<OpenRequest> parse_open(CommandContext& context) {
  const ScriptLine& line = context.line;
  OpenRequest request;
  if (line.at(1) == 'L') {
    request.form = OpenForm::library_member;
    auto member = context.quoted(0);
    if (!member) return std::nullopt;
    auto library = context.quoted(member->end);
    if (!library) return std::nullopt;
    request.path = std::string(member->text);
    request.library = std::string(library->text);
    return request;
  }
  std::size_t path_column = 2;
  if (std::isdigit(static_cast<unsigned char>(line.at(2)))) {
    request.form = OpenForm::expected_code;
    request.expected_code = line.code();
    std::size_t blank = line.find(' ', 2);
    path_column = blank == ScriptLine::npos ? line.size() : blank + 1;
  }
  // The path is cut at its first blank; an empty one is read like any
  // other (the reader refuses it with an error code of its own).
  request.path = std::string(line.word(path_column));
  return request;
}

// The options of the run that apply to every open.
void configure(DriverState& state, kvx::Ckorvex& reader) {
  if (state.halcyra_enhancements_requested) reader.do_optional_halcyra_enhancements();
  if (state.big_endian_requested) reader.set_target_endian(true);
  if (state.little_endian_requested) reader.set_target_endian(false);
  if (state.enhancements_version > 0) reader.specify_kvx_enhancements_version(state.enhancements_version);
  if (state.testing_request.active) {
    std::int32_t request[2] = {state.testing_request.section_number, state.testing_request.length};
    reader.kvx_testing_interface(0, request);
  }
}

}  // namespace

void open_object_file_command(CommandContext& context) {
  auto request = parse_open(context);
  if (!request) return;
  DriverState& state = context.state;
  kvx::Ckorvex& reader = state.new_server();

  // The library reader lives for this command only; the member's file
  // stays with the reader.
  std::optional<kvx::Ckvx_library_reader> library;
  if (request->form == OpenForm::library_member) {
    library.emplace();
    int result = library->open_library_file(request->library.c_str());
    if (result != 0)
      context.failf("Error: open_library_file(\"%s\") returned %d\n", request->library.c_str(), result);
  } else {
    std::printf("  Open this object file: %s\n", request->path.c_str());
  }

  configure(state, reader);

  kvx::Ckvx_file_info* info = nullptr;
  if (request->form == OpenForm::library_member) {
    library->get_kvx_by_obj_filename(request->path.c_str(), &reader);
    info = reader.get_file_info();
  } else {
    info = reader.read_object_file(request->path.c_str());
  }
  state.file_info = ReaderLink<kvx::Ckvx_file_info>(info, state.current_server);

  if (request->form == OpenForm::expected_code) {
    const char* text = nullptr;
    int found = reader.get_kvx_error_msg(text);
    if (found != request->expected_code)
      context.failf("Error: expected error code %d but found error code %d.\n", request->expected_code, found);
    std::printf("Matched the error code of %d.\n", found);
    return;
  }

  if (!info) context.failf("Error: Couldn't properly read the file %s\n", request->path.c_str());
  state.type_package = ReaderLink<kvx::Ckvx_type_package>(reader.get_type_package(), state.current_server);
  const char* text = nullptr;
  int code = reader.get_kvx_error_msg(text);
  if (code != 0) {
    std::printf("Error code: %d\n", code);
    if (text) std::printf("Error string from the KVX: %s\n", text);
    context.abort();
  }
}

void close_korvex(DriverState& state) {
  state.close_server();
}

void close_command(CommandContext& context) {
  close_korvex(context.state);
}

void enhancements_command(CommandContext& context) {
  context.state.halcyra_enhancements_requested = true;
}

}  // namespace readerprobe
