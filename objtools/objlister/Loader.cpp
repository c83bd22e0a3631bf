/*
 * Loads the file as many times as the options ask, each time with a new reader that is configured
 * before it reads. The file comes from a plain read, a read with progress reports, or an archive
 * member chosen by object name or symbol. The last reader and its file information stay in the
 * context for the dump; archive failures leave as exceptions.
 */
#include "Loader.h"

#include <string>

#include "LoadListener.h"

namespace objlister {

namespace {

// Static, so the pointer given to a reader stays valid through all repetitions.
kvx::my_listener_type listener;

std::string archive_line(const char* file_name, const char* member) {
  return std::string("From archive ") + (file_name ? file_name : "") + ": " + member + "\n";
}

}  // namespace

// A repetition count below 1 leaves the file information null, which the dump reports as a failed
// load.
void Loader::load_all() {
  for (int repetition = 0; repetition < m_context.options.multiple; ++repetition) {
    // The reader of the previous repetition goes before the next one comes.
    m_context.file_info = nullptr;
    m_context.reader.reset();
    m_context.reader.reset(new kvx::Ckorvex(nullptr));
    m_context.file_info = load_once(*m_context.reader);
  }
}

kvx::Ckvx_file_info* Loader::load_once(kvx::Ckorvex& reader) {
  dump_options& o = m_context.options;
  reader.set_dump_flags(o.details, o.d2, o.headers_only);
  // This changes the shared options, not a local copy: hexdump stays on, so the later dump also
  // writes the bytes of the sections it lists.
  if (o.idata_only) {
    o.hexdump = true;
    o.halcyra_enhancements = true;
    reader.do_optional_halcyra_enhancements();
  } else if (o.halcyra_enhancements) {
    reader.do_optional_halcyra_enhancements();
  }
  if (o.pass1) reader.do_pass_1_enhancements();
  if (o.be) reader.set_target_endian(true);
  if (o.le) reader.set_target_endian(false);
  // Zero or a negative version makes no call and leaves the reader's own setting.
  if (o.enhancements_version > 0) reader.specify_kvx_enhancements_version(o.enhancements_version);
  kvx::Ckvx_file_info* file = nullptr;
  if (o.library_mode)
    file = load_from_archive(reader);
  else if (o.interactive)
    file = reader.read_object_file_interactive(m_file_name, &listener);
  else
    file = reader.read_object_file(m_file_name);
  if (file && o.halcyra_enhancements) touch_lists(*file);
  return file;
}

// The optional enhancements are done by the reader when its lists are first
// asked for; the answers are not needed here.
void Loader::touch_lists(kvx::Ckvx_file_info& file) {
  file.get_num_files();
  file.get_global_sym(0);
  file.get_sym_by_name_index(0);
  file.get_symbol_by_address_index(0);
  file.get_func(0);
  file.get_nonvoid_var(0);
  file.get_label(0);
}

kvx::Ckvx_file_info* Loader::load_from_archive(kvx::Ckorvex& reader) {
  const dump_options& o = m_context.options;
  kvx::Ckvx_library_reader archive;
  if (archive.open_library_file(m_file_name) != 0) throw ArchiveError("Error from the Ckvx_library_reader.\n");
  if (o.has_libobj_name) {
    if (archive.get_kvx_by_obj_filename(o.libobj_name.c_str(), &reader) != 0)
      throw ArchiveError("Error from the Ckvx_library_reader: get_kvx_by_obj_filename.\n");
    // Written past the output gate, so quiet does not suppress it.
    std::fputs(archive_line(m_file_name, o.libobj_name.c_str()).c_str(), stdout);
  } else {
    int index = archive.find_symbol(o.sym_name.c_str());
    // The symbol's value is the offset of its archive member, so an unknown symbol has to end the
    // load before that value is read.
    if (index == -1) throw ArchiveError("Error: couldn't find the symbol " + o.sym_name + " in the library.\n");
    int offset = archive.get_sym_value(index);
    const char* member = nullptr;
    archive.get_kvx_at_offset(offset, &reader, member);
    std::fputs(archive_line(m_file_name, member ? member : "").c_str(), stdout);
  }
  return reader.get_file_info();
}

}  // namespace objlister
