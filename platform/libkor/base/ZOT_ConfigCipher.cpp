#include "libkor/base/ZOT_ConfigCipher.h"

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/log/ZOT_Report.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <utility>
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

// What every seal and opening uses, fetched from the provider once: a fetch per call costs more than the
// cipher itself, and a state file seals one record per user.
struct Algorithms {
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    // HMAC-SHA-256 without a key, copied for each use (setting the digest would fetch it again).
    EVP_MAC_CTX* sha256 = nullptr;
    Algorithms() {
        if (!hmac) return;
        sha256 = EVP_MAC_CTX_new(hmac);
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (sha256 && EVP_MAC_CTX_set_params(sha256, params) != 1) {
            EVP_MAC_CTX_free(sha256);
            sha256 = nullptr;
        }
    }
    ~Algorithms() {
        EVP_MAC_CTX_free(sha256);
        EVP_MAC_free(hmac);
        EVP_CIPHER_free(cipher);
    }
};

const Algorithms& Fetched() {
    static const Algorithms algorithms;
    return algorithms;
}

struct MacCtxFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

// HMAC-SHA-256 of the parts under key into out (32 bytes).
bool Hmac(const uint8_t* key, size_t keyLength, std::initializer_list<std::pair<const void*, size_t>> parts,
          uint8_t* out) {
    if (!Fetched().sha256) return false;
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_dup(Fetched().sha256));
    if (!ctx || EVP_MAC_init(ctx.get(), key, keyLength, nullptr) != 1) return false;
    for (const auto& [data, length] : parts)
        if (EVP_MAC_update(ctx.get(), static_cast<const uint8_t*>(data), length) != 1) return false;
    size_t written = 0;
    return EVP_MAC_final(ctx.get(), out, &written, kKeySize) == 1 && written == kKeySize;
}

// HKDF-SHA-256 (extract, then the one expand block a 32-byte key needs).
bool DeriveKey(const char* keyText, const uint8_t* salt, uint8_t* key) {
    Secret pseudoRandom;
    pseudoRandom.bytes.resize(kKeySize);
    static const uint8_t kFirstBlock = 1;
    return Hmac(salt, ZOT_ConfigCipher::SALT_SIZE, {{keyText, strlen(keyText)}}, pseudoRandom.bytes.data()) &&
           Hmac(pseudoRandom.bytes.data(), kKeySize, {{kInfo, sizeof(kInfo) - 1}, {&kFirstBlock, 1}}, key);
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
    if (!ctx || !Fetched().cipher ||
        EVP_EncryptInit_ex(ctx.get(), Fetched().cipher, nullptr, key.bytes.data(), nonce) != 1 ||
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

namespace {

// The plaintext of obj's enciphered field into *plain (its length exactly). false, logged as Decrypt
// logs, when obj is no enciphered object, the key text is wrong or any byte changed.
bool Open(const ZOT_ConfigObj& obj, const char* keyText, Secret* plain) {
    if (!keyText || !*keyText || obj.GetFieldCount() != 1) return false;
    const ZOT_Field* field = obj.GetHead();
    if (field->IsConfigObj() || !field->IsNamed(ZOT_CONFIG_CIPHER_FIELD) || !field->HasValue()) return false;
    const auto* sealed = reinterpret_cast<const uint8_t*>(field->GetValueView().data());
    const size_t sealedLength = field->GetValueLength();
    if (sealedLength < kHeaderSize + ZOT_ConfigCipher::TAG_SIZE || sealed[0] != ZOT_ConfigCipher::VERSION)
        return false;
    const uint8_t* salt = sealed + 1;
    const uint8_t* nonce = salt + ZOT_ConfigCipher::SALT_SIZE;
    const uint8_t* body = sealed + kHeaderSize;
    const size_t bodyLength = sealedLength - kHeaderSize - ZOT_ConfigCipher::TAG_SIZE;

    Secret key;
    key.bytes.resize(kKeySize);
    if (!DeriveKey(keyText, salt, key.bytes.data())) return false;
    plain->bytes.resize(bodyLength + 16);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    uint8_t tag[ZOT_ConfigCipher::TAG_SIZE];
    memcpy(tag, body + bodyLength, ZOT_ConfigCipher::TAG_SIZE);
    if (!ctx || !Fetched().cipher ||
        EVP_DecryptInit_ex(ctx.get(), Fetched().cipher, nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, sealed, kHeaderSize) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain->bytes.data(), &length, body, static_cast<int>(bodyLength)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, ZOT_ConfigCipher::TAG_SIZE, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain->bytes.data() + length, &finalLength) != 1) {
        ZOT_REPORT(4, "ZOT_ConfigCipher::Decrypt: Wrong key or damaged data - %s", obj.GetName());
        return false;
    }
    // Only these bytes were written (GCM ends with none), so the wipe still covers all plaintext.
    plain->bytes.resize(static_cast<size_t>(length + finalLength));
    return true;
}

} // namespace

int ZOT_ConfigCipher::Decrypt(ZOT_ConfigObj* obj, const char* keyText) {
    Secret plain;
    if (!obj || !Open(*obj, keyText, &plain)) return 0;
    std::unique_ptr<ZOT_ConfigObj> restored;
    if (!ZOT_ConfigCodec::Decode(plain.bytes.data(), plain.bytes.size(), &restored)) return 0;
    // What comes out of a cipher is secret wherever it goes (a login's password on the server).
    restored->SetSecret();
    obj->Clear();
    obj->TakeContent(restored.get());
    return 1;
}

int ZOT_ConfigCipher::Opens(const ZOT_ConfigObj& obj, const char* keyText) {
    Secret plain;
    return Open(obj, keyText, &plain) &&
                   ZOT_ConfigCodec::GetDecodedSize(plain.bytes.data(), plain.bytes.size()) != 0
               ? 1
               : 0;
}
