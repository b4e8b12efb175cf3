// ZOT_MdnsDiscovery: the file servers that announce "_smb._tcp" on the local network, found through the
// avahi daemon — present only when the product was built with avahi.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ZOT_MdnsDiscovery {
public:
    // How long a search listens for announcements.
    static constexpr uint32_t DEFAULT_WAIT_MS = 3000;

    // 1 when the program was built with avahi.
    static int IsAvailable();
    // Appends each server found within waitMs as "host" or "host:port" (port only when not 445), each
    // once. 1, also when none is found or the avahi daemon is not running (logged); 0 with an errno value
    // only when the search could not be set up at all.
    static int FindSmbHosts(uint32_t waitMs, std::vector<std::string>* hosts, uint32_t* error);
};
