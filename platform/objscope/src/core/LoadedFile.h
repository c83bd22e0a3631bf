// One file as a reader holds it: the model the back end built plus the
// indexes, type catalogue and texts computed from it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "attributes/AttributeSection.h"
#include "core/Demangler.h"
#include "core/SymbolIndex.h"
#include "core/TypeCatalog.h"
#include "model/ObjectModel.h"

namespace objscope {

struct LoadedFile {
  LoadedFile(std::unique_ptr<model::ObjectFile> file, bool big_endian,
             std::vector<attributes::VendorData> vendors)
      : model(std::move(file)),
        big_endian(big_endian),
        types(*model),
        symbols(*model, types),
        vendors(std::move(vendors)) {}

  std::unique_ptr<model::ObjectFile> model;
  bool big_endian;
  TypeCatalog types;
  SymbolIndex symbols;
  std::vector<attributes::VendorData> vendors;
  Demangler demangler;
  // apply_flag and apply_address calls, kept for inspection.
  std::vector<std::pair<bool, int>> applied_flags;
  std::vector<std::pair<std::uint64_t, int>> applied_addresses;
};

// The API objects of one generation over a loaded file.
class BoundObjects {
 public:
  virtual ~BoundObjects() = default;
  virtual void* file_info() = 0;     // the generation's Ckvx_file_info
  virtual void* type_package() = 0;  // the generation's Ckvx_type_package
};

enum class Generation { kCurrent, kLegacy };

std::unique_ptr<BoundObjects> bind_current(LoadedFile& file);
std::unique_ptr<BoundObjects> bind_legacy(LoadedFile& file);

}  // namespace objscope
