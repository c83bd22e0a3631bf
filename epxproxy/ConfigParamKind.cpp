/*
 * Maps a configuration record's type code to the kind of value it carries, by its position in a
 * fixed table.
 */
#include "ConfigParamKind.h"

namespace EPXRemoteProxy {

const char* const kUnsupportedConfigType = "Unsupported EPX_CONFIG_PARAM field type";

ConfigValueKind KindOfConfigType(int32_t type) {
    using K = ConfigValueKind;
    static const K kinds[] = {
        K::TextList,      K::TextOrBuffer,  K::FourNumbers,   K::Buffer,
        K::Unsupported,   K::BufferAndText, K::TextOrBuffer,  K::Unsupported,
        K::BufferAndText, K::TextOrBuffer,  K::TextOrBuffer,
    };
    // The sign is tested first, since a negative index would read before the table.
    if (type < 0 || type >= static_cast<int32_t>(sizeof kinds / sizeof kinds[0])) return K::Unsupported;
    return kinds[type];
}

}  // namespace EPXRemoteProxy
