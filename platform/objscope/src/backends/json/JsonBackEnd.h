// The back end for JSON object descriptions: files whose first non-blank
// byte is '{'.
#pragma once

#include "backends/BackEnd.h"

namespace objscope {
namespace json {

class JsonBackEnd : public BackEnd {
 public:
  const char* name() const override { return "json"; }
  const char* version() const override { return "1"; }
  bool recognises(const unsigned char* data, std::size_t size) const override;
  std::unique_ptr<model::ObjectFile> load(const ImageView& image) const override;
};

}  // namespace json
}  // namespace objscope
