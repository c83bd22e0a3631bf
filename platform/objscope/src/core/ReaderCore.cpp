/*
 * Runs a read from path or image to a LoadedFile and records any failure as a code and text.
 * read_path maps the file and passes it to read_image, which has build choose a back end, load,
 * validate and apply the settings, and then computes the indexes. Exceptions thrown on the way end
 * in read_image, which returns null. A successful read does not make anything current; that takes
 * a later call to bind.
 */
#include "core/ReaderCore.h"

#include "backends/BackEnd.h"
#include "kvx/kvx_common.h"
#include "model/ModelValidator.h"

namespace objscope {

void ReaderCore::clear_error() {
  m_current = nullptr;  // a read replaces the current file, also when it fails
  m_error_code = kvx_ok;
  m_error_text = nullptr;
}

// Leaves the current file in place, unlike reject, which drops it first.
void ReaderCore::fail(int code, const std::string& text) {
  m_error_code = code;
  m_error_text = keep_text(text);
}

void ReaderCore::reject(int code, const std::string& text) {
  clear_error();
  fail(code, text);
}

const char* ReaderCore::keep_text(const std::string& text) {
  // Adding to the end of a deque does not move its elements, so the pointers handed out before
  // stay valid.
  m_texts.push_back(text);
  return m_texts.back().c_str();
}

LoadedFile* ReaderCore::read_path(const char* path, const ProgressSink* progress) {
  clear_error();
  if (!path || !*path) {
    fail(kvx_err_no_file_name, "no file name given");
    return nullptr;
  }
  std::string reason;
  int code = kvx_ok;
  std::shared_ptr<const FileImage> image = FileImage::map(path, code, reason);
  if (!image) {
    fail(code, std::string(path) + ": " + reason);
    return nullptr;
  }
  return read_image(ImageView{image, image->data(), image->size()}, path, progress);
}

LoadedFile* ReaderCore::read_image(const ImageView& image, const std::string& name, const ProgressSink* progress) {
  clear_error();
  try {
    std::unique_ptr<model::ObjectFile> file = build(image, name, progress);
    // The file's own byte order wins, then the setting, then little-endian.
    bool big_endian = file->big_endian.value_or(settings.big_endian.value_or(false));
    std::vector<attributes::VendorData> vendors;
    if (file->build_attributes) {
      std::string reason;
      if (!attributes::split_vendors(*file->build_attributes, big_endian, vendors, reason))
        throw LoadError(kvx_err_bad_field, reason);
    }
    // Stored only once everything has succeeded, so a failed read leaves no entry. The LoadedFile
    // constructor builds the symbol orders from the model, so the pages are released after it.
    m_files.push_back(std::make_unique<LoadedFile>(std::move(file), big_endian, std::move(vendors)));
    // The pages of the file read for the load and for the symbol orders go
    // back; what is read again comes back from the file.
    image.owner->release_pages(image.data, image.size);
    if (progress && progress->percent) progress->percent(100);
    return m_files.back().get();
  } catch (const LoadError& e) {
    // bad_alloc is itself a std::exception, so the general handler must come last for the specific
    // codes to be kept.
    fail(e.code(), name + ": " + e.what());
  } catch (const std::bad_alloc&) {
    fail(kvx_err_too_large, name + ": out of memory");
  } catch (const std::exception& e) {  // a back end's own failure: still a failed read
    fail(kvx_err_bad_object, name + ": " + e.what());
  }
  return nullptr;
}

std::unique_ptr<model::ObjectFile> ReaderCore::build(const ImageView& image, const std::string& name,
                                                     const ProgressSink* progress) {
  for (const BackEnd* back_end : back_ends()) {
    // The first back end that recognises the bytes is used; if its load fails, no other is tried.
    if (!back_end->recognises(image.data, image.size)) continue;
    // Set before load, so a failed load still tells which back end was at work.
    m_back_end_name = back_end->name();
    m_back_end_version = back_end->version();
    if (progress && progress->step) progress->step((std::string("reading ") + back_end->name()).c_str());
    std::unique_ptr<model::ObjectFile> file = back_end->load(image);
    if (progress) {
      // The events are replayed after load has returned, and before an injected failure is thrown,
      // so the listener hears them in either case.
      for (const model::LoadEvent& event : file->load_events) {
        if (event.kind == model::LoadEvent::kPercent && progress->percent) progress->percent(event.percent);
        if (event.kind == model::LoadEvent::kStep && progress->step) progress->step(event.text.c_str());
        if (event.kind == model::LoadEvent::kWarning && progress->warning) progress->warning(event.text.c_str());
      }
    }
    if (file->injected_failure)
      throw LoadError(file->injected_failure->first, file->injected_failure->second);
    model::validate(*file);
    // Runs after validation, so the changes made by the settings are not validated again.
    apply_settings(*file, name);
    return file;
  }
  throw LoadError(kvx_err_unknown_format, "not an object file of a known format");
}

void ReaderCore::apply_settings(model::ObjectFile& file, const std::string& name) const {
  if (settings.testing_section_length) {
    int number = settings.testing_section_length->first;
    int length = settings.testing_section_length->second;
    // The sign is tested before the cast, which would turn a negative number into a huge one.
    if (number < 1 || static_cast<std::size_t>(number) > file.sections.size() || length < 0)
      throw LoadError(kvx_err_testing_request, "testing request for section " + std::to_string(number) +
                                                   " with length " + std::to_string(length) +
                                                   " does not fit the file");
    model::Section& section = file.sections[number - 1];
    // A section with data can only be shortened: with 100 bytes, 40 sets both length and data_size
    // to 40, while 101 fails. One without data takes any length from 0 up.
    if (section.has_data && static_cast<std::uint64_t>(length) > section.data_size)
      throw LoadError(kvx_err_testing_request, "section " + std::to_string(number) + " has " +
                                                   std::to_string(section.data_size) +
                                                   " bytes, fewer than the requested length " +
                                                   std::to_string(length));
    section.length = static_cast<std::uint64_t>(length);
    if (section.has_data) section.data_size = static_cast<std::uint64_t>(length);
  }
  // Sections stay. Symbols and globals go together because globals holds indexes into symbols, and
  // SymbolIndex is built afterwards over the emptied lists.
  if (settings.headers_only) {
    file.symbols.clear();
    file.globals.clear();
    file.functions.clear();
    file.locations.clear();
    file.local_lists.clear();
    file.line_rows.clear();
    file.line_spans.clear();
    file.frame_ranges.clear();
    file.register_saves.clear();
    file.loops.clear();
    file.types.clear();
    file.udts.clear();
    file.typedefs.clear();
    file.files.clear();
  }
}

BoundObjects* ReaderCore::bind(LoadedFile& file, Generation generation) {
  // The vector owns pointers, so its growth does not move bound objects, and earlier ones live on
  // when a new one becomes current.
  m_bound.push_back(generation == Generation::kCurrent ? bind_current(file) : bind_legacy(file));
  m_current = m_bound.back().get();
  return m_current;
}

}  // namespace objscope
