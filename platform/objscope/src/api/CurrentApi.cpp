// The current generation of the reader interface, namespace kvx.  Its
// readers hand out legacy-generation objects while the reported API
// version is 0.
#include "api/GenerationCommon.h"
#include "kvx/kvx.h"

namespace kvx {

namespace {
constexpr const char* kGeneration = "kvx::";
::objscope::Generation generation() {
  return ::objscope::reported_api_version() == 0 ? ::objscope::Generation::kLegacy
                                                 : ::objscope::Generation::kCurrent;
}
}  // namespace

#include "api/ObjectTable.inc"
#include "api/SectionApi.inc"
#include "api/FileInfoApi.inc"
#include "api/TypePackageApi.inc"
#include "api/AttributesApi.inc"
#include "api/ReaderApi.inc"

}  // namespace kvx

std::unique_ptr<objscope::BoundObjects> objscope::bind_current(LoadedFile& file) {
  return std::make_unique<kvx::ObjectTable>(file);
}
