/*
 * Computes HMAC-SHA-256 through OpenSSL's EVP_MAC interface with one context that stays keyed for
 * the object's life. The constructor leaves either a keyed context or a null one, and Compute
 * rewinds the keyed context before each value, so one value never runs into the next.
 */
#include "libkor/base/ZOT_ConfigMac.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

ZOT_ConfigMac::ZOT_ConfigMac(const void* key, size_t keyLength) {
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!hmac) return;
    m_ctx = EVP_MAC_CTX_new(hmac);
    EVP_MAC_free(hmac);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    // A null key is turned down before the init, because EVP_MAC_init takes null to mean that the
    // present key stays.
    if (m_ctx &&
        (!key || EVP_MAC_init(m_ctx, static_cast<const unsigned char*>(key), keyLength, params) != 1)) {
        EVP_MAC_CTX_free(m_ctx);
        m_ctx = nullptr;
    }
}

ZOT_ConfigMac::~ZOT_ConfigMac() {
    // Frees and cleanses the keyed state.
    EVP_MAC_CTX_free(m_ctx);
}

int ZOT_ConfigMac::Compute(const void* data, size_t length, uint8_t* out) {
    if (!m_ctx || !out || (length && !data)) return 0;
    size_t written = 0;
    // Without a key the context starts again from the key given first.
    return EVP_MAC_init(m_ctx, nullptr, 0, nullptr) == 1 &&
                   EVP_MAC_update(m_ctx, static_cast<const unsigned char*>(data), length) == 1 &&
                   EVP_MAC_final(m_ctx, out, &written, SIZE) == 1 && written == SIZE
               ? 1
               : 0;
}
