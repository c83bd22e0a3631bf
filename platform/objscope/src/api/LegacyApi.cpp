// The legacy generation of the reader interface, namespace legacy::kvx:
// 32-bit addresses and sizes.
#include "api/GenerationCommon.h"
#include "legacy/kvx/kvx.h"

namespace legacy {
namespace kvx {

namespace {
constexpr const char* kGeneration = "legacy::kvx::";
::objscope::Generation generation() { return ::objscope::Generation::kLegacy; }
}  // namespace

#include "api/ObjectTable.inc"
#include "api/SectionApi.inc"
#include "api/FileInfoApi.inc"
#include "api/TypePackageApi.inc"
#include "api/AttributesApi.inc"
#include "api/ReaderApi.inc"

}  // namespace kvx
}  // namespace legacy

std::unique_ptr<objscope::BoundObjects> objscope::bind_legacy(LoadedFile& file) {
  return std::make_unique<legacy::kvx::ObjectTable>(file);
}
