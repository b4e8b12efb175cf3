#include "libkor/base/ZOT_ByteCoding.h"

#include <libdeflate.h>

// libdeflate's CRC-32 folds with carry-less multiplication where the processor has it (several times
// zlib's table-driven one on report files of hundreds of megabytes); the value is the same CRC-32.
uint32_t ZOT_Crc32(uint32_t crc, const void* data, size_t length) {
    return length ? libdeflate_crc32(crc, data, length) : crc;
}
