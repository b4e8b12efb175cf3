/*
 * Turns a connection's time stamps and the credentials into the texts of a login. Both key
 * builders share one formatter and differ only in stamp order; the signature mixes in the server's
 * stamps, tying the digest to them. The transport must already hold the stamps of both ends.
 */
#include "libtrov/protocol/ZOT_SearchLogin.h"

#include "libkor/net/ZOT_NetTransport.h"
#include "libkor/system/ZOT_Digest.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int WriteKey(uint64_t a, uint64_t b, uint64_t c, uint64_t d, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    // snprintf returns the length the full text needs, so n >= capacity means the key was cut
    // short.
    const int n = snprintf(out, capacity, "%" PRIu64 "%" PRIu64 "%" PRIu64 "%" PRIu64, a, b, c, d);
    if (n < 0 || uint32_t(n) >= capacity) {
        ZOT_WipeSecret(out, capacity);
        out[0] = '\0';
        return 0;
    }
    return 1;
}

} // namespace

int ZOT_BuildLoginRequestKey(const ZOT_NetTransport* transport, char* out, uint32_t capacity) {
    return transport &&
           WriteKey(transport->GetClientStartTime(), transport->GetClientConnectTime(),
                    transport->GetServerStartTime(), transport->GetServerConnectTime(), out, capacity);
}

int ZOT_BuildLoginReplyKey(const ZOT_NetTransport* transport, char* out, uint32_t capacity) {
    return transport &&
           WriteKey(transport->GetServerStartTime(), transport->GetServerConnectTime(),
                    transport->GetClientStartTime(), transport->GetClientConnectTime(), out, capacity);
}

int ZOT_BuildLoginSignature(const char* user, const char* password, uint64_t serverStartTime,
                            uint64_t serverConnectTime, char* out, uint32_t capacity) {
    if (!user || !password || !out || capacity < 65) return 0;
    // Two 20-digit stamps and the terminator take 41 bytes.
    char stamps[48];
    snprintf(stamps, sizeof(stamps), "%" PRIu64 "%" PRIu64, serverStartTime, serverConnectTime);
    std::string text;
    // Reserving the full length, with 2 for the underscores, keeps append from reallocating and
    // leaving an unwiped password copy behind.
    text.reserve(strlen(user) + strlen(stamps) + strlen(password) + 2);
    text.append(user).append("_").append(stamps).append("_").append(password);
    const int ok = ZOT_CalcSigSHA256(text.data(), uint32_t(text.size()), out, capacity);
    ZOT_WipeSecret(text.data(), text.size());
    return ok;
}
