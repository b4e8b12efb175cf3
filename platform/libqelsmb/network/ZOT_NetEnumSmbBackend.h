// ZOT_NetEnumSmbBackend: the enumeration's way to SMB hosts through libsmbclient — share lists, the
// space behind each share, logins the user types, and mDNS discovery where avahi was built in.
#pragma once

#include "libqel/network/ZOT_NetEnumBackend.h"

// Logins go to QEL_ShareCredentials (memory only, never stored or logged); a host without one is
// reached as guest. Each worker thread uses its own libsmbclient context.
class ZOT_NetEnumSmbBackend : public ZOT_NetEnumBackend {
public:
    ZOT_NetEnumSmbBackend() = default;

    int ListShares(const char* host, std::vector<tagZOT_NET_ENUM_SHARE_INFO>* shares,
                   uint32_t* error) override;
    int GetShareSpace(const char* path, uint64_t* total, uint64_t* free, uint32_t* error) override;
    // Hosts announcing "_smb._tcp" on the local network (avahi), within a few seconds; none when the
    // product was built without avahi or the avahi daemon is not running.
    int DiscoverHosts(std::vector<std::string>* hosts, uint32_t* error) override;
    [[nodiscard]] int CanDiscover() const override;

    // The login for every share of host ("host" or "host:port", any share form). 0 for a bad host.
    static int SetLogin(const char* host, const char* user, const char* password);
};
