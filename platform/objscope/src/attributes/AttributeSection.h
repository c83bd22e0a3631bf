// Decoding of a build-attributes section: the format byte 'A', then vendor
// subsections (32-bit length, vendor name), each holding sub-subsections
// (ULEB128 tag 1 file / 2 section / 3 symbol, 32-bit size, for tags 2 and 3
// a zero-terminated ULEB128 list of numbers) of ULEB128 tag / value pairs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace objscope {
namespace attributes {

struct VendorData {
  std::string name;
  std::vector<unsigned char> body;  // the sub-subsections
  bool big_endian = false;
};

enum Encoding { kNumeric = 0, kString = 1, kNumericAndString = 2 };

struct ParsedAttribute {
  unsigned int tag = 0;
  int encoding = kNumeric;
  std::uint64_t number = 0;
  std::string text;
};

struct ParsedVector {
  int type = 0;
  std::vector<unsigned int> indices;
  std::vector<ParsedAttribute> attributes;
};

// Splits a section into its vendors; false with a reason when malformed.
bool split_vendors(const std::vector<unsigned char>& section, bool big_endian,
                   std::vector<VendorData>& vendors, std::string& error);

// The encoding of a tag: the caller's choice when it gives one (>= 0),
// otherwise the vendor's rules.
typedef std::function<int(unsigned int tag)> EncodingChoice;
int default_encoding(const std::string& vendor, unsigned int tag);

// Parses a vendor's sub-subsections; false when the bytes do not parse
// with these encodings.
bool parse_vendor(const VendorData& vendor, const EncodingChoice& choice,
                  std::vector<ParsedVector>& vectors);

}  // namespace attributes
}  // namespace objscope
