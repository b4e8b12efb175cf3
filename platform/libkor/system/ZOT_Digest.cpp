#include "libkor/system/ZOT_Digest.h"

#include <cstring>
// The direct SHA-256 routine, not the EVP one: EVP's first call initialises the library (reads its
// configuration, loads the default provider), some milliseconds a search report paid for one digest.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace {

// count bytes as lower-case hex digits, terminated, into out (room for 2 * count + 1).
void WriteHex(const uint8_t* bytes, uint32_t count, char* out) {
    static const char hex[] = "0123456789abcdef";
    for (uint32_t k = 0; k < count; ++k) {
        out[2 * k] = hex[bytes[k] >> 4];
        out[2 * k + 1] = hex[bytes[k] & 15];
    }
    out[2 * count] = '\0';
}

} // namespace

int ZOT_CalcSHA256(const void* data, uint64_t length, uint8_t digest[32]) {
    if (!digest || (!data && length)) return 0;
    SHA256_CTX ctx;
    if (SHA256_Init(&ctx) != 1) return 0;
    // Fed in pieces a size_t always holds.
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const size_t piece = static_cast<size_t>(length < (uint64_t{1} << 30) ? length : uint64_t{1} << 30);
        if (SHA256_Update(&ctx, bytes, piece) != 1) return 0;
        bytes += piece;
        length -= piece;
    }
    return SHA256_Final(digest, &ctx) == 1 ? 1 : 0;
}

int ZOT_CalcSigSHA256(const void* data, uint32_t length, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = '\0';
    uint8_t digest[32];
    if (capacity < 65 || !ZOT_CalcSHA256(data, length, digest)) return 0;
    WriteHex(digest, 32, out);
    return 1;
}

int ZOT_RandomHex(uint32_t bytes, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = '\0';
    if (bytes > 256 || capacity < 2 * bytes + 1) return 0;
    uint8_t raw[256];
    if (RAND_bytes(raw, static_cast<int>(bytes)) != 1) return 0;
    WriteHex(raw, bytes, out);
    OPENSSL_cleanse(raw, bytes);
    return 1;
}

int ZOT_ConstantTimeEquals(const char* a, const char* b) {
    if (!a || !b) return 0;
    size_t la = strlen(a), lb = strlen(b);
    if (la != lb) return 0;
    return CRYPTO_memcmp(a, b, la) == 0 ? 1 : 0;
}
