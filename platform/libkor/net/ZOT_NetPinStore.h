// ZOT_NetPinStore: the client's list of server certificate fingerprints, one per host and port, pinned
// at the first connection and checked at every later one.
#pragma once

#include <cstdint>
#include <string>

// File format: one line "host:port sha256-hex" per server ('#' starts a comment); mode 0600, replaced
// by rename. Safe to use from several threads of one process (one process-wide lock) and from several
// processes (an flock on "<file>.lock" around read-modify-write).
class ZOT_NetPinStore {
public:
    // The default pin file: <user configuration dir>/trovix/known-servers. Empty when no home is known.
    static std::string GetDefaultPath();

    // Checks fingerprint against the pin of host:port in the file at path. No pin yet: the fingerprint
    // is pinned and 1 is returned. Same pin: 1. Another pin: 0 with *error ZOT_NET_ERR_PIN_CHANGED and
    // a level-5 message that says how to accept the new certificate. File trouble: 0 with
    // ZOT_NET_ERR_PIN_STORE. The host is compared without letter case. *pinnedNow (optional): 1 when this
    // call pinned the fingerprint.
    static int Check(const std::string& path, const char* host, uint16_t port, const std::string& fingerprint,
                     uint32_t* error, int* pinnedNow = nullptr);
    // The start of the line that holds the pin of host:port: "host:port".
    static std::string KeyOf(const char* host, uint16_t port);

    // Why the last Check on path failed with ZOT_NET_ERR_PIN_STORE ("No space left on device"); empty when
    // it did not.
    static std::string GetLastFailure(const std::string& path);

    // Removes the pin of host:port (accepting a renewed certificate at the next connection). 1 when
    // the file no longer holds one, 0 on file trouble.
    static int Forget(const std::string& path, const char* host, uint16_t port);
};
