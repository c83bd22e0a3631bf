/*
 * Decodes build attributes in two stages. The first cuts a section into vendor blocks and copies
 * out each name and body; the second turns one body into vectors of tags and values. They are
 * separate because a value's layout depends on its tag's encoding, which the caller may choose, so
 * the same body can be parsed again with other choices. Both stages give each nested block a
 * reader of its own, so a bad length inside cannot reach into the next block.
 */
#include "attributes/AttributeSection.h"

namespace objscope {
namespace attributes {

namespace {

// Bounds-checked reading of one byte range.
class ByteReader {
 public:
  ByteReader(const unsigned char* data, std::size_t size, bool big_endian)
      : m_data(data), m_size(size), m_big(big_endian) {}
  bool at_end() const { return m_pos >= m_size; }
  std::size_t position() const { return m_pos; }
  // Cannot wrap, as no read moves the position past the size.
  std::size_t remaining() const { return m_size - m_pos; }
  const unsigned char* here() const { return m_data + m_pos; }
  bool skip(std::size_t n) {
    if (n > remaining()) return false;
    m_pos += n;
    return true;
  }
  bool u32(std::uint32_t& value) {
    if (remaining() < 4) return false;
    const unsigned char* p = m_data + m_pos;
    value = m_big ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                  : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    m_pos += 4;
    return true;
  }
  // Seven bits a byte, lowest first, with the high bit set on all but the last: E5 8E 26 gives
  // 0x65 + (0x0E << 7) + (0x26 << 14) = 624485. At most ten bytes are read.
  bool uleb(std::uint64_t& value) {
    value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
      if (at_end()) return false;
      unsigned char byte = m_data[m_pos++];
      value |= std::uint64_t(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return true;
    }
    return false;  // more than 64 bits
  }
  bool text(std::string& value) {
    for (std::size_t end = m_pos; end < m_size; ++end) {
      if (m_data[end] == 0) {
        value.assign(reinterpret_cast<const char*>(m_data + m_pos), end - m_pos);
        // Steps over the zero as well; without a terminator the position stays put.
        m_pos = end + 1;
        return true;
      }
    }
    return false;
  }

 private:
  const unsigned char* m_data;
  std::size_t m_size;
  bool m_big;
  std::size_t m_pos = 0;
};

// An unknown encoding fails, because the length of the value, and so the place of the next tag,
// cannot be told.
bool parse_attribute(ByteReader& in, unsigned int tag, int encoding, ParsedAttribute& out) {
  out.tag = tag;
  out.encoding = encoding;
  switch (encoding) {
    case kNumeric: return in.uleb(out.number);
    case kString: return in.text(out.text);
    case kNumericAndString: return in.uleb(out.number) && in.text(out.text);
    default: return false;
  }
}

}  // namespace

bool split_vendors(const std::vector<unsigned char>& section, bool big_endian,
                   std::vector<VendorData>& vendors, std::string& error) {
  vendors.clear();
  if (section.empty() || section[0] != 'A') {
    error = "build attributes must begin with the format version 'A'";
    return false;
  }
  // The reader starts after the 'A', so its positions are one less than the section offsets given
  // in the errors.
  ByteReader in(section.data() + 1, section.size() - 1, big_endian);
  while (!in.at_end()) {
    std::size_t start = in.position();
    std::uint32_t length = 0;
    // The length counts its own four bytes: 20 means 16 more bytes of name and body. Testing for
    // less than 4 first keeps the subtraction from wrapping.
    if (!in.u32(length) || length < 4 || length - 4 > in.remaining()) {
      error = "build attributes: vendor subsection at offset " + std::to_string(start + 1) +
              " has a bad length";
      return false;
    }
    ByteReader sub(in.here(), length - 4, big_endian);
    VendorData vendor;
    vendor.big_endian = big_endian;
    if (!sub.text(vendor.name)) {
      error = "build attributes: vendor name at offset " + std::to_string(start + 5) + " is not terminated";
      return false;
    }
    vendor.body.assign(sub.here(), sub.here() + sub.remaining());
    vendors.push_back(std::move(vendor));
    in.skip(length - 4);
  }
  return true;
}

// For "aeabi", the listed tags and those below 32 are fixed; the rest go by parity, as for other
// vendors: odd is a string, even a number.
int default_encoding(const std::string& vendor, unsigned int tag) {
  if (vendor == "aeabi") {
    if (tag == 4 || tag == 5 || tag == 67) return kString;
    if (tag == 32) return kNumericAndString;
    if (tag < 32) return kNumeric;
  }
  return tag % 2 ? kString : kNumeric;
}

// On failure, vectors keeps the blocks completed before the bad one.
bool parse_vendor(const VendorData& vendor, const EncodingChoice& choice,
                  std::vector<ParsedVector>& vectors) {
  vectors.clear();
  ByteReader in(vendor.body.data(), vendor.body.size(), vendor.big_endian);
  while (!in.at_end()) {
    std::size_t start = in.position();
    std::uint64_t tag = 0;
    std::uint32_t size = 0;
    if (!in.uleb(tag) || tag < 1 || tag > 3 || !in.u32(size)) return false;
    // The size includes the tag and the size field: with a one-byte tag the header takes 5 bytes,
    // so a size of 15 leaves 10 to parse.
    std::size_t header = in.position() - start;
    if (size < header || size - header > in.remaining()) return false;
    ByteReader sub(in.here(), size - header, vendor.big_endian);
    in.skip(size - header);
    ParsedVector vector;
    vector.type = static_cast<int>(tag);
    if (tag != 1) {
      for (;;) {
        std::uint64_t number = 0;
        if (!sub.uleb(number) || number > 0xffffffffu) return false;
        // Zero ends the list and is not itself an entry.
        if (number == 0) break;
        vector.indices.push_back(static_cast<unsigned int>(number));
      }
    }
    while (!sub.at_end()) {
      std::uint64_t attribute_tag = 0;
      if (!sub.uleb(attribute_tag) || attribute_tag > 0xffffffffu) return false;
      unsigned int t = static_cast<unsigned int>(attribute_tag);
      int encoding = choice ? choice(t) : -1;
      // A wrong encoding misplaces every later tag in the block, and is noticed only if the bytes
      // then fail to parse.
      if (encoding < 0) encoding = default_encoding(vendor.name, t);
      ParsedAttribute attribute;
      if (!parse_attribute(sub, t, encoding, attribute)) return false;
      vector.attributes.push_back(std::move(attribute));
    }
    vectors.push_back(std::move(vector));
  }
  return true;
}

}  // namespace attributes
}  // namespace objscope
