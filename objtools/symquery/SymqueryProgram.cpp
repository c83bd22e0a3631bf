/*
 * Runs the commands of a command file against one loaded symbol file. The driver's steps create
 * and drop the File object, and a command table leads from a command's index to its handler. A
 * symbol-file command has to succeed before the address and type questions can be answered, as
 * they look at the file it loaded. Answers go to standard output, while failure texts go back
 * through `message`.
 */
#include "SymqueryProgram.h"

#include <cstdio>

#include "BoundedAnswer.h"
#include "CommandFileTexts.h"
#include "CommandTable.h"
#include "SymbolDescription.h"
#include "TypeDeclaration.h"
#include "TypeLookup.h"

namespace {

// Both commands() and run_command() use this table, so the texts offered and the handlers called
// stay in step. Each text ends with a blank that parts it from its argument.
const CommandRow<SymqueryProgram> kCommands[] = {
    {"symbol-file ", &SymqueryProgram::symbol_file},
    {"info address ", &SymqueryProgram::info_address},
    {"info symbol ", &SymqueryProgram::info_symbol},
    {"ptype ", &SymqueryProgram::ptype},
};

const char kNoTypeInformation[] = "No type information is available in the symbol file.";

}  // namespace

std::vector<std::string> SymqueryProgram::commands() { return command_texts(kCommands); }

void SymqueryProgram::set_up() { m_file = std::make_unique<kvx::gdb::File>(); }

void SymqueryProgram::tear_down() { m_file.reset(); }

int SymqueryProgram::run_command(std::size_t command, const std::string& argument, std::string& message) {
  return run_table_command(*this, kCommands, command, argument, message);
}

int SymqueryProgram::symbol_file(const std::string& path, std::string& message) {
  return m_file->load_symbol_file(path, message) ? kCommandFileOk : kCommandFileCommandFailed;
}

int SymqueryProgram::info_address(const std::string& name, std::string& message) {
  if (!m_file->file_info()) {
    message = kNoSymbolFileLoaded;
    return kCommandFileCommandFailed;
  }
  SymbolRef symbol = m_file->find_symbol_ref(name, message);
  // The lookup has already put the reason in `message`.
  if (!symbol.is_valid()) return kCommandFileCommandFailed;
  std::printf("Symbol \"%s\" is %s at %s.\n", name.c_str(), storage_description(symbol).c_str(),
              address_description(symbol).c_str());
  return kCommandFileOk;
}

int SymqueryProgram::info_symbol(const std::string&, std::string&) { return kCommandFileOk; }

int SymqueryProgram::ptype(const std::string& name, std::string& message) {
  if (!m_file->file_info()) {
    message = kNoSymbolFileLoaded;
    return kCommandFileCommandFailed;
  }
  // A file can be loaded and still have no type package, so this is a separate failure with its
  // own text.
  if (!m_file->type_package()) {
    message = kNoTypeInformation;
    return kCommandFileCommandFailed;
  }
  TypeRef type = lookup_type(*m_file, name, message);
  if (!type.is_valid()) return kCommandFileCommandFailed;
  // The declaration goes out as it is written, up to the size of one answer.
  BoundedAnswer answer(stdout);
  // Write results can be ignored: after a cut the answer refuses more text and finish() adds the
  // notice. A cut answer still counts as success.
  answer.write("type = ");
  write_type_declaration(type, "", answer);
  answer.finish();
  return kCommandFileOk;
}
