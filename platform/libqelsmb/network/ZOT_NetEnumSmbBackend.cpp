/*
 * Connects the enumeration's backend interface to the SMB code. ListShares flattens the object
 * tree of ZOT_EnumNetworkDrives into plain records, GetShareSpace asks the calling thread's
 * context, and DiscoverHosts passes on to ZOT_MdnsDiscovery. SetLogin is static and keeps nothing
 * in the backend: it files the login in QEL_ShareCredentials.
 */
#include "libqelsmb/network/ZOT_NetEnumSmbBackend.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/network/QEL_ShareCredentials.h"
#include "libqel/network/QEL_SharePath.h"
#include "libqelsmb/network/QEL_SmbContext.h"
#include "libqelsmb/network/ZOT_MdnsDiscovery.h"
#include "libqelsmb/network/ZOT_NetEnum.h"

#include <cerrno>
#include <string>

int ZOT_NetEnumSmbBackend::ListShares(const char* host, std::vector<tagZOT_NET_ENUM_SHARE_INFO>* shares,
                                      uint32_t* error) {
    if (!shares) {
        if (error) *error = EINVAL;
        return 0;
    }
    // The server's one lister; it leaves out IPC, printer and hidden shares.
    ZOT_ConfigObj found("Shares");
    if (!ZOT_EnumNetworkDrives(host, 0, &found, error)) return 0;
    for (ZOT_Field* field = found.GetHead(); field; field = field->GetNext()) {
        // The cast below is valid only for fields that are objects themselves.
        if (!field->IsConfigObj()) continue;
        const auto* share = static_cast<const ZOT_ConfigObj*>(field);
        ZOT_Field* remote = nullptr;
        if (!share->GetFieldByName("RemoteName", &remote) || !remote || !remote->GetValue()) continue;
        // Appended, so entries the caller already had stay. The last member is left empty, as the
        // listing carries nothing for it.
        shares->push_back({remote->GetValue(), share->GetName(), ""});
    }
    return 1;
}

int ZOT_NetEnumSmbBackend::GetShareSpace(const char* path, uint64_t* total, uint64_t* free, uint32_t* error) {
    if (!path || !total || !free) {
        if (error) *error = EINVAL;
        return 0;
    }
    QEL_SmbContext* context = QEL_SmbContext::ForThread();
    if (!context) {
        if (error) *error = ENOMEM;
        return 0;
    }
    int failure = 0;
    if (!context->StatSpace(path, total, free, &failure)) {
        // A failure without a reason becomes EIO, so that a result of 0 does not come with error
        // 0.
        if (error) *error = static_cast<uint32_t>(failure ? failure : EIO);
        return 0;
    }
    return 1;
}

int ZOT_NetEnumSmbBackend::SetLogin(const char* host, const char* user, const char* password) {
    if (!host || !*host) return 0;
    std::string given = QEL_IsSharePath(host) ? host : std::string("//") + host;
    char path[4096];
    tagQEL_SHARE_PARTS parts{};
    if (!QEL_NormalizeSharePath(given.c_str(), path, sizeof(path)) || !QEL_SplitSharePath(path, &parts))
        return 0;
    // The empty share name makes this the host's login; a share in the given name is ignored, so
    // "//nas/media" sets it for "nas".
    return QEL_ShareCredentials::Set(parts.host, parts.port, "", user, password);
}

int ZOT_NetEnumSmbBackend::DiscoverHosts(std::vector<std::string>* hosts, uint32_t* error) {
    if (error) *error = 0;
    if (!hosts) {
        if (error) *error = EINVAL;
        return 0;
    }
    // Blocks the calling thread for up to about three seconds.
    return ZOT_MdnsDiscovery::FindSmbHosts(ZOT_MdnsDiscovery::DEFAULT_WAIT_MS, hosts, error);
}

// Tells only what was built in: 1 does not mean that an avahi daemon is running.
int ZOT_NetEnumSmbBackend::CanDiscover() const {
    return ZOT_MdnsDiscovery::IsAvailable();
}
