// A pointer to an object that a reader owns, which reads as null once that
// reader is destroyed: nothing the script selected can outlive its reader.
#pragma once

#include <memory>

#include "kvx/kvx.h"

namespace readerprobe {

template <class T>
class ReaderLink {
 public:
  ReaderLink() = default;
  ReaderLink(T* object, const std::shared_ptr<kvx::Ckorvex>& owner)
      : object_(object), owner_(object ? owner : nullptr) {}

  T* get() const { return owner_.expired() ? nullptr : object_; }

  // A link to another object of the same reader (one that this object
  // handed out).
  template <class U>
  ReaderLink<U> bind(U* object) const {
    return ReaderLink<U>(object, owner_.lock());
  }

 private:
  T* object_ = nullptr;
  std::weak_ptr<kvx::Ckorvex> owner_;
};

}  // namespace readerprobe
