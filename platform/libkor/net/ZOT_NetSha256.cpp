/*
 * Hashes streamed bytes through an OpenSSL digest context, with m_ok carrying the first failure on
 * to FinalHex, and draws random nonces.
 */
#include "libkor/net/ZOT_NetSha256.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

ZOT_NetSha256::ZOT_NetSha256() : m_context(EVP_MD_CTX_new()) {
    m_ok = m_context && EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) == 1;
}

ZOT_NetSha256::~ZOT_NetSha256() {
    EVP_MD_CTX_free(m_context);
}

void ZOT_NetSha256::Update(const void* data, size_t length) {
    if (m_ok && length) m_ok = EVP_DigestUpdate(m_context, data, length) == 1;
}

std::string ZOT_NetSha256::FinalHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_context, digest, &size) != 1) {
        m_ok = false;
        return {};
    }
    // Cleared after success too, so a second FinalHex returns an empty string and a later Update
    // does nothing.
    m_ok = false;
    static const char hex[] = "0123456789abcdef";
    std::string text;
    // High half first: byte 0x2F becomes "2f".
    for (unsigned int k = 0; k < size; ++k) {
        text += hex[digest[k] >> 4];
        text += hex[digest[k] & 15];
    }
    return text;
}

int ZOT_NetSha256::RandomNonce(uint64_t* value) {
    uint64_t nonce = 0;
    // A draw of 0 is thrown away and repeated.
    while (nonce == 0)
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&nonce), sizeof(nonce)) != 1) return 0;
    *value = nonce;
    return 1;
}
