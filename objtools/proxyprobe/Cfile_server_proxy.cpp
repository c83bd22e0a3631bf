/*
 * Opens object files through the reader and hides which generation of objects it hands out. The
 * factory asks the library for its version first, since each later read picks the adapter
 * templates by that number. The server keeps one adapter at a time, and callers borrow it.
 */
#include "Cfile_server_proxy.h"

#include "Cfile_info_proxy.h"
#include "Logging/Logger.h"
#include "TracedDl.h"
#include "legacy/kvx/kvx.h"

namespace {

using CurrentFileInfoProxy = Cfile_info_proxy<kvx::Ckvx_file_info, kvx::Ckvx_section_info, kvx::Ckvx_symbol_lookup,
                                              Debugger::Address, unsigned long>;
using LegacyFileInfoProxy = Cfile_info_proxy<legacy::kvx::Ckvx_file_info, legacy::kvx::Ckvx_section_info,
                                             legacy::kvx::Ckvx_symbol_lookup, unsigned int, unsigned int>;

const char kReaderLibrary[] = "libobjscope.so";
const char kApiVersionExport[] = "GetKVXAPIVersionNumber";
constexpr int kApiVersionLogTag = 24;

typedef std::uint32_t (*ApiVersionFunction)();

}  // namespace

Cfile_server_proxy::Cfile_server_proxy(const Logging::ILoggerContext* context)
    : m_reader(std::make_unique<kvx::Ckorvex>(context)) {}

Cfile_server_proxy::~Cfile_server_proxy() {
  // The adapters end before the reader objects they wrap.
  m_current.reset();
  m_reader.reset();
}

// If the library or its export is not found, the version stays 0 and files are wrapped as legacy
// ones. The function is called before the library is closed, as its address may be invalid
// afterwards.
void Cfile_server_proxy::find_api_version(const Logging::ILoggerContext* context) {
  void* library = TracedDlopen(kReaderLibrary, 0);
  if (!library) return;
  if (void* function = TracedDlsym(library, kApiVersionExport)) {
    m_found = true;
    m_api_version = reinterpret_cast<ApiVersionFunction>(function)();
  }
  if (context && Logging::LoggerFactory::IsCurrentInstanceEnabled()) {
    Logging::LoggerFactory::Instance()->LogFormatted(context, kApiVersionLogTag, 4, 1,
                                                     "KVX Proxy finds KVX DLL API Version %u%s", m_api_version,
                                                     m_found ? " with 64-bit Target Addressing support" : "");
  }
  TracedDlclose(library);
}

kvx_proxy::Ckvx_file_info* Cfile_server_proxy::read_object_file(const char* path) {
  kvx::Ckvx_file_info* info = m_reader->read_object_file(path);
  if (!info) return nullptr;
  // The generation follows the version alone: a reader that answers 0
  // hands out legacy-generation objects behind the current type.
  std::shared_ptr<kvx_proxy::Ckvx_file_info> adapter;
  if (m_api_version != 0)
    adapter = std::make_shared<CurrentFileInfoProxy>(info);
  else
    adapter = std::make_shared<LegacyFileInfoProxy>(reinterpret_cast<legacy::kvx::Ckvx_file_info*>(info));
  // Replacing the pointer destroys the previous adapter, so pointers from an earlier read end
  // here. The shared pointer remembers the concrete type from make_shared; the interface's
  // protected destructor rules out deleting through the base.
  m_current = std::move(adapter);
  return m_current.get();
}

int Cfile_server_proxy::get_kvx_error_msg(const char*& text) { return m_reader->get_kvx_error_msg(text); }

// The unique pointer frees the server should the version query throw; after release the caller
// owns it.
kvx_proxy::Ckorvex* create_file_server_proxy(const Logging::ILoggerContext* context) {
  auto server = std::make_unique<Cfile_server_proxy>(context);
  server->find_api_version(context);
  return server.release();
}

// The cast gives null for null and for other implementations, and deleting null does nothing.
void destroy_file_server_proxy(kvx_proxy::Ckorvex* server) {
  delete dynamic_cast<Cfile_server_proxy*>(server);
}
