// ZOT_ConfigMac: HMAC-SHA-256 under one key for many values in turn; the key is set up once, not per value.
#pragma once

#include <cstddef>
#include <cstdint>

struct evp_mac_ctx_st;

class ZOT_ConfigMac {
public:
    static constexpr uint32_t SIZE = 32;

    ZOT_ConfigMac(const void* key, size_t keyLength);
    ZOT_ConfigMac(const ZOT_ConfigMac&) = delete;
    ZOT_ConfigMac& operator=(const ZOT_ConfigMac&) = delete;
    ~ZOT_ConfigMac();

    // 0 when the key could not be set up (Compute then always fails).
    [[nodiscard]] int IsReady() const { return m_ctx ? 1 : 0; }
    // The HMAC of data into out (SIZE bytes). 0 when it cannot be computed.
    int Compute(const void* data, size_t length, uint8_t* out);

private:
    evp_mac_ctx_st* m_ctx = nullptr;
};
