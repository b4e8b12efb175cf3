// ZOT_ByteCoding: the byte order of our binary formats (little-endian, written byte by byte, so
// independent of the machine and of alignment) and their CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>

// Put functions write at out and return the byte after what they wrote; Get functions read at in.
// The caller has checked that the bytes are there.
inline uint8_t* ZOT_PutU16(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    return out + 2;
}

inline uint8_t* ZOT_PutU32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    return out + 4;
}

inline uint8_t* ZOT_PutU64(uint8_t* out, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    return out + 8;
}

inline uint16_t ZOT_GetU16(const uint8_t* in) {
    return static_cast<uint16_t>(in[0] | in[1] << 8);
}

inline uint32_t ZOT_GetU32(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

inline uint64_t ZOT_GetU64(const uint8_t* in) {
    return uint64_t(ZOT_GetU32(in)) | uint64_t(ZOT_GetU32(in + 4)) << 32;
}

// The CRC-32 of zlib (and of ZIP and PNG) over any length; start with crc 0 and pass each result on
// to continue over the next piece.
uint32_t ZOT_Crc32(uint32_t crc, const void* data, size_t length);
