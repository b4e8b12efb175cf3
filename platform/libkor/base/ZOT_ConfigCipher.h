// ZOT_ConfigCipher: enciphers a whole configuration object in place (login objects) with AES-256-GCM.
#pragma once

#include <cstdint>

class ZOT_ConfigObj;

// Name of the single field that holds an enciphered object's content.
inline constexpr const char* ZOT_CONFIG_CIPHER_FIELD = "Enciphered";

// Layout of that field's value (raw bytes; the tree codec carries them unchanged):
//   version (1 byte, 1) | salt (16) | nonce (12) | ciphertext | tag (16)
// The key is HKDF-SHA-256 of the key text with the salt; salt and nonce are random for every call, and
// version, salt and nonce are authenticated with the ciphertext. The plaintext is the codec encoding of
// the whole object (ZOT_ConfigCodec), so names, values and structure all come back on decryption.
class ZOT_ConfigCipher {
public:
    static constexpr uint32_t VERSION = 1;
    static constexpr uint32_t SALT_SIZE = 16;
    static constexpr uint32_t NONCE_SIZE = 12;
    static constexpr uint32_t TAG_SIZE = 16;

    // Replaces the children of obj by the one enciphered field. 0 (object unchanged) for a null object,
    // a null or empty key text, or a tree the codec refuses.
    static int Encrypt(ZOT_ConfigObj* obj, const char* keyText);
    // Restores the children. 0 (object unchanged) when obj does not hold exactly one enciphered field,
    // the key text is wrong or any byte changed.
    static int Decrypt(ZOT_ConfigObj* obj, const char* keyText);
    // 1 when Decrypt would restore obj with keyText; obj is left as it is and nothing is built.
    static int Opens(const ZOT_ConfigObj& obj, const char* keyText);
};
