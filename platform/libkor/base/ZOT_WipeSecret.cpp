/*
 * Zeroes memory through OpenSSL's OPENSSL_cleanse, skipping null or empty ranges.
 */
#include "libkor/base/ZOT_WipeSecret.h"

#include <cstddef>
#include <openssl/crypto.h>

void ZOT_WipeSecret(void* data, uint64_t length) {
    if (data && length) OPENSSL_cleanse(data, static_cast<size_t>(length));
}
