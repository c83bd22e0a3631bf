/*
 * Runs the commands of a command file against one object file at a time. The driver's command
 * number selects a row of the table, whose method works on the file that symbol-file loaded last
 * and reports through a status and a message. The other commands refuse to run until a file is
 * loaded. Files belong to the server, which is created in set_up and has to outlive every use of
 * them.
 */
#include "ProxyprobeProgram.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "CommandFileTexts.h"
#include "CommandTable.h"
#include "TracedDl.h"

namespace {

// Positions in this table are the command numbers that before_command and run_command receive, and
// commands() is built from the same rows, so one edit keeps them in step. The texts of commands
// that use an argument end in a blank.
const CommandRow<ProxyprobeProgram> kCommands[] = {
    {"symbol-file ", &ProxyprobeProgram::symbol_file},
    {"dump", &ProxyprobeProgram::dump},
    {"closest-function ", &ProxyprobeProgram::closest_function},
    {"lookup-global ", &ProxyprobeProgram::lookup_global},
    {"trace", &ProxyprobeProgram::trace},
};

const char kCrashLibrary[] = "libCrashSnap.so";
constexpr std::uint64_t kDumpBytes = 16;

// One line per section or segment, then its first bytes when it has any.
void dump_section(unsigned index, kvx_proxy::Ckvx_section_info& section) {
  std::uint64_t length = section.get_length();
  std::printf("#%u length=%u load=%llu  run=%llu offset=%u\n", index, static_cast<unsigned>(length),
              static_cast<unsigned long long>(section.get_load_address()),
              static_cast<unsigned long long>(section.get_run_address()),
              static_cast<unsigned>(section.get_file_offset()));
  if (length == 0) return;
  kvx_proxy::Ckvx_section_info::DataLoader* loader = section.get_data_loader();
  if (!loader) return;
  unsigned char buffer[kDumpBytes];
  // A section shorter than 16 bytes is asked for its own length only, so 5 bytes of data give a
  // request for 5.
  std::uint64_t count = std::min(length, kDumpBytes);
  // The loader may return a pointer into the reader's storage and leave the buffer unfilled, so
  // the bytes are printed from the returned pointer.
  const unsigned char* bytes = loader->load(0, buffer, count);
  if (!bytes) return;
  // The width pads with a blank, not a zero: byte 10 prints as " a".
  for (std::uint64_t i = 0; i < count; ++i) std::printf("%2x", bytes[i]);
  std::printf("\n");
}

// The member pointer chooses between sections and segments and still dispatches virtually. A null
// entry is skipped without renumbering, so printed indexes match those of the file.
void dump_list(const char* what, unsigned count, kvx_proxy::Ckvx_file_info& file,
               kvx_proxy::Ckvx_section_info* (kvx_proxy::Ckvx_file_info::*get)(unsigned)) {
  std::printf("%u %s\n", count, what);
  for (unsigned i = 0; i < count; ++i) {
    if (kvx_proxy::Ckvx_section_info* section = (file.*get)(i)) dump_section(i, *section);
  }
}

}  // namespace

std::vector<std::string> ProxyprobeProgram::commands() { return command_texts(kCommands); }

void ProxyprobeProgram::before_open() {
  // Loaded for the crash reports of the reader library; nothing in it is
  // called, and it stays loaded for the life of the process.
  TracedDlopen(kCrashLibrary, 0);
}

// The factory does not return null, so the server is used unchecked; the null context turns off
// logging of the version.
void ProxyprobeProgram::set_up() {
  m_server.reset(create_file_server_proxy(nullptr));
  std::printf("KVX DLL loaded.\nAPI version %u%s\n", m_server->get_api_version(),
              m_server->has_api_version() ? " with 64 bit target address support" : "");
}

void ProxyprobeProgram::before_command(std::size_t command) { std::printf("cmd=%s\n", kCommands[command].text); }

int ProxyprobeProgram::run_command(std::size_t command, const std::string& argument, std::string& message) {
  return run_table_command(*this, kCommands, command, argument, message);
}

// The file is an adapter owned by the server, so the borrowed pointer is cleared before its owner
// goes.
void ProxyprobeProgram::tear_down() {
  m_file = nullptr;
  m_server.reset();
}

// Each command that reads m_file calls this first and returns its failure, with the message
// already filled in.
bool ProxyprobeProgram::needs_file(std::string& message) const {
  if (m_file) return true;
  message = kNoSymbolFileLoaded;
  return false;
}

// A failed read leaves m_file alone, and the server keeps that adapter alive, so later commands go
// on with the earlier file. A successful read destroys the earlier adapter, which is why m_file
// must be replaced at once.
int ProxyprobeProgram::symbol_file(const std::string& path, std::string& message) {
  kvx_proxy::Ckvx_file_info* file = m_server->read_object_file(path.c_str());
  if (!file) {
    // The text starts as null and is tested afterwards because a std::string cannot be built from
    // a null pointer.
    const char* text = nullptr;
    m_server->get_kvx_error_msg(text);
    message = text ? text : "";
    return kCommandFileCommandFailed;
  }
  m_file = file;
  return kCommandFileOk;
}

int ProxyprobeProgram::dump(const std::string&, std::string& message) {
  if (!needs_file(message)) return kCommandFileCommandFailed;
  dump_list("sections", m_file->get_num_sections(), *m_file, &kvx_proxy::Ckvx_file_info::get_section);
  dump_list("segments", m_file->get_num_segments(), *m_file, &kvx_proxy::Ckvx_file_info::get_segment);
  std::printf("%s endian\n", m_file->is_big_endian() ? "Big" : "Little");
  return kCommandFileOk;
}

int ProxyprobeProgram::closest_function(const std::string& address_text, std::string& message) {
  if (!needs_file(message)) return kCommandFileCommandFailed;
  // As "%llx" reads it: blanks, an optional 0x, hexadecimal digits up to the
  // first other character; no digits leave 0.
  unsigned long long address = std::strtoull(address_text.c_str(), nullptr, 16);
  // The result is an index in address order, not a symbol, so it takes a second call to get the
  // symbol and a third for its name.
  int index = m_file->find_closest_function(address);
  kvx_sym symbol = m_file->get_symbol_by_address_index(index);
  std::printf("input=%llx idx = %d %s\n", address, index, m_file->get_symbol_name(symbol));
  return kCommandFileOk;
}

int ProxyprobeProgram::lookup_global(const std::string& name, std::string& message) {
  if (!needs_file(message)) return kCommandFileCommandFailed;
  unsigned index = 0;
  kvx_sym symbol = m_file->get_symbol_lookup()->lookup(name.c_str(), &index, false);
  // The index is printed signed so that the all-ones value, which the lookup adapter writes when
  // the reader has no symbol table lookup, shows as -1. A name that is not found gives symbol 0,
  // whose value is still requested and printed.
  std::printf("input=%s idx = %d %llx\n", name.c_str(), static_cast<int>(index),
              static_cast<unsigned long long>(m_file->get_symbol_value(symbol)));
  return kCommandFileOk;
}

// Loads each section in full, unlike dump, and prints the numbers of those whose bytes could be
// had; a section that fails is passed over and the command still succeeds.
int ProxyprobeProgram::trace(const std::string&, std::string& message) {
  if (!needs_file(message)) return kCommandFileCommandFailed;
  unsigned count = m_file->get_num_sections();
  for (unsigned i = 0; i < count; ++i) {
    kvx_proxy::Ckvx_section_info* section = m_file->get_section(i);
    std::uint64_t length = section ? section->get_length() : 0;
    // A missing section counts as length 0, so the section pointer is followed only when it is not
    // null.
    kvx_proxy::Ckvx_section_info::DataLoader* loader = length ? section->get_data_loader() : nullptr;
    if (!loader) continue;
    // The length comes from the file and may be huge; the non-throwing form gives null then, and
    // the section is skipped instead of ending the run with an exception.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[length]);
    if (buffer && loader->load(0, buffer.get(), length)) std::printf("section %u\n", i);
  }
  return kCommandFileOk;
}
