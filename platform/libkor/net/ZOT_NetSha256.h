// ZOT_NetSha256: a running SHA-256 over streamed bytes (file transfers), and random nonces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct evp_md_ctx_st;

class ZOT_NetSha256 {
public:
    ZOT_NetSha256();
    ~ZOT_NetSha256();
    ZOT_NetSha256(const ZOT_NetSha256&) = delete;
    ZOT_NetSha256& operator=(const ZOT_NetSha256&) = delete;

    void Update(const void* data, size_t length);
    // The digest of everything given so far as 64 lower-case hex digits ("" when the digest failed);
    // the object is then spent.
    std::string FinalHex();

    // 64 random bits from the system's generator, never 0. 1, or 0 when it fails.
    static int RandomNonce(uint64_t* value);

private:
    evp_md_ctx_st* m_context;
    bool m_ok;
};
