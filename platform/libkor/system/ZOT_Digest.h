// ZOT_Digest: SHA-256 digests (OpenSSL), constant-time comparison of secrets and digests, and random
// tokens.
#pragma once

#include <cstdint>

// The SHA-256 digest of length bytes as 64 lower-case hex digits into out (capacity >= 65).
// 1, or 0 (out empty) when capacity is too small or the digest fails.
int ZOT_CalcSigSHA256(const void* data, uint32_t length, char* out, uint32_t capacity);
// The 32 bytes of the digest.
int ZOT_CalcSHA256(const void* data, uint64_t length, uint8_t digest[32]);

// 1 when both texts are equal; the time taken depends only on their lengths, never on where they
// first differ. Null texts equal nothing.
int ZOT_ConstantTimeEquals(const char* a, const char* b);

// bytes random bytes (OpenSSL's generator) as 2 * bytes lower-case hex digits into out: an unguessable
// name or token. 1, or 0 (out empty) when capacity is under 2 * bytes + 1 or the generator fails.
int ZOT_RandomHex(uint32_t bytes, char* out, uint32_t capacity);
