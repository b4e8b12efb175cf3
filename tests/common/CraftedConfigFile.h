// CraftedConfigFile: codec bytes and configuration files (ZOT_ConfigFile's layout) that the writers
// refuse to make, for tests of what readers do with them.
#pragma once

#include "libkor/base/ZOT_ByteCoding.h"
#include "libkor/base/ZOT_ConfigFile.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_files {

// The codec bytes of a root holding count nameless fields without value: the most nodes that bytes can
// hold (5 bytes each).
inline std::vector<uint8_t> TinyNodes(uint32_t count) {
    std::vector<uint8_t> raw(9 + size_t(count) * 5, 0);
    raw[0] = 3; // object
    ZOT_PutU32(raw.data() + 5, count);
    for (uint32_t i = 0; i < count; ++i)
        raw[9 + size_t(i) * 5] = 2; // field without value
    return raw;
}

inline std::string CraftConfigFile(const std::vector<uint8_t>& raw, uint32_t fileType) {
    uLongf bodyLength = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> file(ZOT_ConfigFile::HEADER_SIZE + bodyLength + ZOT_ConfigFile::TRAILER_SIZE);
    memcpy(file.data(), "TRVCFG01", 8);
    ZOT_PutU32(file.data() + 8, fileType);
    ZOT_PutU32(file.data() + 12, 0);
    ZOT_PutU32(file.data() + 16, static_cast<uint32_t>(raw.size()));
    if (compress2(file.data() + ZOT_ConfigFile::HEADER_SIZE, &bodyLength, raw.data(),
                  static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    const size_t crcAt = ZOT_ConfigFile::HEADER_SIZE + bodyLength;
    file.resize(crcAt + ZOT_ConfigFile::TRAILER_SIZE);
    ZOT_PutU32(file.data() + crcAt, ZOT_Crc32(0, file.data(), crcAt));
    return std::string(file.begin(), file.end());
}

} // namespace test_files
