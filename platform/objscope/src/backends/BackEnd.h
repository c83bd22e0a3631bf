// A source of object-file models.  The reader asks each back end of the
// table in turn whether it recognises a file's content and lets the first
// that does build the model.  A back end that finds the content malformed
// throws LoadError.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/FileImage.h"
#include "model/ObjectModel.h"

namespace objscope {

class LoadError : public std::runtime_error {
 public:
  LoadError(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}
  int code() const { return m_code; }

 private:
  int m_code;
};

class BackEnd {
 public:
  virtual ~BackEnd() = default;
  virtual const char* name() const = 0;
  virtual const char* version() const = 0;
  virtual bool recognises(const unsigned char* data, std::size_t size) const = 0;
  // The model may point into the image's bytes (texts, section bytes): it
  // keeps the image's owner then.
  virtual std::unique_ptr<model::ObjectFile> load(const ImageView& image) const = 0;
};

// Every back end, in the order they are asked (BackEndTable.cpp).
const std::vector<const BackEnd*>& back_ends();

}  // namespace objscope
