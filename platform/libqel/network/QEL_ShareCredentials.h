// QEL_ShareCredentials: the logins the process knows for SMB shares — from the share entries of the
// user configuration and from connected drives — and the one place libsmbclient asks for them.
#pragma once

#include <cstdint>

class ZOT_NetShareList;

// Process-wide and thread-safe. Keys are a host, a port and a share (lower-case host, port 0 taken as
// DEFAULT_PORT, share without regard to case, as SMB matches share names): a login goes only to the server it was stored for, never to another
// port of the same host. An entry with an empty share serves every share of that host and port that
// has none of its own. Passwords stay in memory only and are never logged.
class QEL_ShareCredentials {
public:
    // The port of a share named without one.
    static constexpr uint32_t DEFAULT_PORT = 445;

    // Stores (replaces) the login for //host:port/share (share may be empty). 0 for a bad host.
    static int Set(const char* host, uint32_t port, const char* share, const char* user,
                   const char* password);
    // Forgets it; 1 when there was one.
    static int Forget(const char* host, uint32_t port, const char* share);
    // The shares of a user configuration that use a custom login (their share names in any of the
    // accepted forms). Returns how many were taken.
    static uint32_t AddShareList(const ZOT_NetShareList* shares);
    // Fills user and password (NUL-terminated, cut to the capacities) for a share: the share's own
    // entry, else its host's at the same port, else empty texts (a guest login). 1 when an entry was found.
    static int Find(const char* host, uint32_t port, const char* share, char* user, uint32_t userCapacity,
                    char* password, uint32_t passwordCapacity);
    // The entry of exactly //host:port/share (no fall-back to the host's). 1 when there is one.
    static int FindExact(const char* host, uint32_t port, const char* share, char* user,
                         uint32_t userCapacity, char* password, uint32_t passwordCapacity);
    // Forgets everything (tests).
    static void Clear();
    // Changes with every Set, Forget or Clear: a holder of copied logins drops them when it differs.
    static uint64_t GetVersion();
};
