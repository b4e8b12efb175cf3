#include "libkor/base/ZOT_ByteCoding.h"

#include <zlib.h>

uint32_t ZOT_Crc32(uint32_t crc, const void* data, size_t length) {
    const auto* p = static_cast<const Bytef*>(data);
    uLong value = crc;
    // zlib takes at most 4 GiB per call.
    while (length > 0) {
        const uInt chunk = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
        value = crc32(value, p, chunk);
        p += chunk;
        length -= chunk;
    }
    return static_cast<uint32_t>(value);
}
