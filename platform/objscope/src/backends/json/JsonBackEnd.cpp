/*
 * Claims an image by its first byte after blanks, then hands the bytes to a fresh
 * JsonDescriptionLoader and turns an escaping jsoncpp exception into a LoadError.
 */
#include "backends/json/JsonBackEnd.h"

#include <json/json.h>

#include "backends/json/JsonDescriptionLoader.h"
#include "kvx/kvx_common.h"

namespace objscope {
namespace json {

bool JsonBackEnd::recognises(const unsigned char* data, std::size_t size) const {
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char c = data[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    return c == '{';
  }
  // Empty input, or input of blanks alone, is not claimed.
  return false;
}

std::unique_ptr<model::ObjectFile> JsonBackEnd::load(const ImageView& image) const {
  try {
    return JsonDescriptionLoader().load(image.data, image.size);
  } catch (const Json::Exception& e) {  // a value the checks let through; never expected
    throw LoadError(kvx_err_bad_field, e.what());
  }
}

}  // namespace json
}  // namespace objscope
