// ZOT_NetCertificate: the server's TLS identity — a key and a self-signed certificate made at first
// start in the configuration folder, and the TLS 1.3 server context built on them.
#pragma once

#include <cstdint>
#include <string>

struct ssl_ctx_st;

class ZOT_NetCertificate {
public:
    // File names inside the configuration folder; both are written with mode 0600.
    static constexpr const char* KEY_FILE = "trovsrs-key.pem";
    static constexpr const char* CERT_FILE = "trovsrs-cert.pem";

    ZOT_NetCertificate() = default;
    ~ZOT_NetCertificate();
    ZOT_NetCertificate(const ZOT_NetCertificate&) = delete;
    ZOT_NetCertificate& operator=(const ZOT_NetCertificate&) = delete;

    // Loads key and certificate from dir, or makes both when neither exists (an EC P-256 key and a
    // certificate for the host name, valid ten years). A folder that holds only one of the two, or
    // files that do not load or do not match, is refused and left untouched. 1, or 0 with *error.
    int Init(const char* dir, uint32_t* error);

    // The server context (TLS 1.3 only); owned by this object, shared by every connection.
    [[nodiscard]] ssl_ctx_st* GetContext() const { return m_context; }
    // SHA-256 of the certificate (DER) as 64 lower-case hex digits: what clients pin.
    [[nodiscard]] const std::string& GetFingerprint() const { return m_fingerprint; }

private:
    ssl_ctx_st* m_context = nullptr;
    std::string m_fingerprint;
};
