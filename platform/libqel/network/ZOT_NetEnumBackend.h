// ZOT_NetEnumBackend: how an enumeration reaches hosts — lists a host's shares, reads a share's space
// and, where it can, discovers hosts. The SMB backend lives in libqelsmb; tests bring their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One share a host offers.
struct tagZOT_NET_ENUM_SHARE_INFO {
    std::string path;    // "//host[:port]/share" in the one form of QEL_SharePath.h
    std::string name;    // the share's name
    std::string comment; // the host's remark on it ("" when none)
};

// Called from several worker threads at once: implementations are thread-safe. Errors are errno values.
class ZOT_NetEnumBackend {
public:
    virtual ~ZOT_NetEnumBackend() = default;

    // The disk shares of host ("host" or "host:port"). 1 (also for a host without shares), or 0.
    virtual int ListShares(const char* host, std::vector<tagZOT_NET_ENUM_SHARE_INFO>* shares,
                           uint32_t* error) = 0;
    // Total and free bytes of the volume behind a share. 1, or 0.
    virtual int GetShareSpace(const char* path, uint64_t* total, uint64_t* free, uint32_t* error) = 0;
    // Hosts that announce file sharing, as "host" or "host:port". Bounded in time. 1 (also when none
    // is found and when the backend cannot discover), or 0.
    virtual int DiscoverHosts(std::vector<std::string>* hosts, uint32_t* error) {
        (void)hosts;
        if (error) *error = 0;
        return 1;
    }
    // 1 when DiscoverHosts can find anything at all here.
    [[nodiscard]] virtual int CanDiscover() const { return 0; }
};
