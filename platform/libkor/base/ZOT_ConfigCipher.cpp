#include "libkor/base/ZOT_ConfigCipher.h"

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/log/ZOT_Report.h"

#include <cstring>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <vector>

namespace {

constexpr uint32_t kKeySize = 32;
constexpr uint32_t kHeaderSize = 1 + ZOT_ConfigCipher::SALT_SIZE + ZOT_ConfigCipher::NONCE_SIZE;
constexpr char kInfo[] = "Trovix configuration object AES-256-GCM v1";

// Wipes secret bytes when it goes out of scope.
struct Secret {
    std::vector<uint8_t> bytes;
    ~Secret() { ZOT_WipeSecret(bytes.data(), bytes.size()); }
};

bool DeriveKey(const char* keyText, const uint8_t* salt, uint8_t* key) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf) return false;
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    EVP_KDF_free(kdf);
    if (!ctx) return false;
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(keyText), strlen(keyText)),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<uint8_t*>(salt),
                                          ZOT_ConfigCipher::SALT_SIZE),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kInfo), sizeof(kInfo) - 1),
        OSSL_PARAM_construct_end(),
    };
    const bool ok = EVP_KDF_derive(ctx, key, kKeySize, params) == 1;
    EVP_KDF_CTX_free(ctx);
    return ok;
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

} // namespace

int ZOT_ConfigCipher::Encrypt(ZOT_ConfigObj* obj, const char* keyText) {
    if (!obj || !keyText || !*keyText) return 0;
    Secret plain;
    if (!ZOT_ConfigCodec::Encode(*obj, plain.bytes) || plain.bytes.size() > 0x7FFFFFFFu - 64) return 0;

    std::vector<uint8_t> sealed(kHeaderSize + plain.bytes.size() + TAG_SIZE);
    sealed[0] = VERSION;
    uint8_t* salt = sealed.data() + 1;
    uint8_t* nonce = salt + SALT_SIZE;
    Secret key;
    key.bytes.resize(kKeySize);
    if (RAND_bytes(salt, SALT_SIZE + NONCE_SIZE) != 1 || !DeriveKey(keyText, salt, key.bytes.data())) {
        ZOT_REPORT(5, "ZOT_ConfigCipher::Encrypt: Cannot derive the key");
        return 0;
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    uint8_t* body = sealed.data() + kHeaderSize;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, sealed.data(), kHeaderSize) != 1 ||
        EVP_EncryptUpdate(ctx.get(), body, &length, plain.bytes.data(),
                          static_cast<int>(plain.bytes.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), body + length, &finalLength) != 1 ||
        static_cast<size_t>(length + finalLength) != plain.bytes.size() ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_SIZE, body + plain.bytes.size()) != 1) {
        ZOT_REPORT(5, "ZOT_ConfigCipher::Encrypt: Cannot encipher");
        return 0;
    }
    // The plaintext values (a login's password) are wiped, not only freed.
    obj->SetSecret();
    obj->Clear();
    obj->AddField(ZOT_CONFIG_CIPHER_FIELD, reinterpret_cast<const char*>(sealed.data()),
                  static_cast<uint32_t>(sealed.size()), 0);
    return 1;
}

int ZOT_ConfigCipher::Decrypt(ZOT_ConfigObj* obj, const char* keyText) {
    if (!obj || !keyText || !*keyText || obj->GetFieldCount() != 1) return 0;
    const ZOT_Field* field = obj->GetHead();
    if (field->IsConfigObj() || !field->IsNamed(ZOT_CONFIG_CIPHER_FIELD) || !field->HasValue()) return 0;
    const auto* sealed = reinterpret_cast<const uint8_t*>(field->GetValueView().data());
    const size_t sealedLength = field->GetValueLength();
    if (sealedLength < kHeaderSize + TAG_SIZE || sealed[0] != VERSION) return 0;
    const uint8_t* salt = sealed + 1;
    const uint8_t* nonce = salt + SALT_SIZE;
    const uint8_t* body = sealed + kHeaderSize;
    const size_t bodyLength = sealedLength - kHeaderSize - TAG_SIZE;

    Secret key;
    key.bytes.resize(kKeySize);
    if (!DeriveKey(keyText, salt, key.bytes.data())) return 0;
    Secret plain;
    plain.bytes.resize(bodyLength + 16);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    uint8_t tag[TAG_SIZE];
    memcpy(tag, body + bodyLength, TAG_SIZE);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, sealed, kHeaderSize) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.bytes.data(), &length, body, static_cast<int>(bodyLength)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAG_SIZE, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.bytes.data() + length, &finalLength) != 1) {
        ZOT_REPORT(4, "ZOT_ConfigCipher::Decrypt: Wrong key or damaged data - %s", obj->GetName());
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> restored;
    if (!ZOT_ConfigCodec::Decode(plain.bytes.data(), static_cast<size_t>(length + finalLength), &restored))
        return 0;
    // What comes out of a cipher is secret wherever it goes (a login's password on the server).
    restored->SetSecret();
    obj->Clear();
    obj->TakeContent(restored.get());
    return 1;
}
