// libFuzzer target for the build-attribute parser on its own: any bytes as
// a build-attributes section, split into vendors in both byte orders, and
// each vendor parsed with the vendors' own encoding rules and with a
// caller's choice that gives every encoding number, the unknown one too.
// What parses must be well formed: vector types 1 to 3, indexes only for
// sections and symbols, none of them 0, encodings of the three kinds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "attributes/AttributeSection.h"

namespace {

namespace attributes = objscope::attributes;

void check(const std::vector<attributes::ParsedVector>& vectors) {
  for (const attributes::ParsedVector& vector : vectors) {
    if (vector.type < 1 || vector.type > 3 || (vector.type == 1 && !vector.indices.empty())) __builtin_trap();
    for (unsigned int index : vector.indices)
      if (index == 0) __builtin_trap();
    for (const attributes::ParsedAttribute& attribute : vector.attributes)
      if (attribute.encoding < attributes::kNumeric || attribute.encoding > attributes::kNumericAndString)
        __builtin_trap();
  }
}

void parse(const attributes::VendorData& vendor, const attributes::EncodingChoice& choice) {
  std::vector<attributes::ParsedVector> vectors;
  if (attributes::parse_vendor(vendor, choice, vectors)) check(vectors);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<unsigned char> section(data, data + size);
  for (bool big_endian : {false, true}) {
    std::vector<attributes::VendorData> vendors;
    std::string error;
    if (!attributes::split_vendors(section, big_endian, vendors, error)) {
      if (error.empty()) __builtin_trap();  // a refusal says why
      continue;
    }
    for (const attributes::VendorData& vendor : vendors) {
      parse(vendor, attributes::EncodingChoice());
      parse(vendor, [](unsigned int tag) { return static_cast<int>(tag % 5) - 1; });
    }
  }
  return 0;
}
