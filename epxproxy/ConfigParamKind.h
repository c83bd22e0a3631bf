// What each EPX_CONFIG_PARAM type code carries, as one table shared by the
// wire codec and the call trace.
//
//   switch (KindOfConfigType(param.type)) {
//   case ConfigValueKind::TextList: ... param.value.texts, param.extra.number
//   ...
//   case ConfigValueKind::Unsupported: throw std::runtime_error(kUnsupportedConfigType);
//   }
#pragma once

#include <cstdint>

namespace EPXRemoteProxy {

enum class ConfigValueKind {
    TextList,       // 0: `count` texts in value.texts, a number in extra.number
    TextOrBuffer,   // 1, 6, 9, 10: value.text when `count` is 1, else `size` bytes in value.buffer
    FourNumbers,    // 2: `count`, `size` and value.numbers[0] and [1]
    Buffer,         // 3: `size` bytes in value.buffer
    BufferAndText,  // 5, 8: `size` bytes in value.buffer, a text in extra.text
    Unsupported,    // 4, 7, above 10, negative
};

ConfigValueKind KindOfConfigType(int32_t type);

// The text with which a list holding an Unsupported type is refused.
extern const char* const kUnsupportedConfigType;

}  // namespace EPXRemoteProxy
