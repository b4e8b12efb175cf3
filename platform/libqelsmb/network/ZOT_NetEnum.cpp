/*
 * Answers what can be reached over SMB by opening libsmbclient directories on the calling thread's
 * QEL_SmbContext and reading their entries. ZOT_EnumNetworkDrives lists one host and turns its
 * disk shares into child objects, ZOT_CanOpenShare opens one share and closes it again, and
 * ZOT_EnumHosts descends two levels, from workgroups to their servers. Each directory that was
 * opened is closed on every way out, also when the result object cannot take another entry.
 */
#include "libqelsmb/network/ZOT_NetEnum.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/network/QEL_SharePath.h"
#include "libqelsmb/network/QEL_SmbContext.h"

#include <libsmbclient.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

int ZOT_EnumNetworkDrives(const char* host, uint32_t flags, ZOT_ConfigObj* obj, uint32_t* error) {
    (void)flags;
    if (error) *error = 0;
    if (!host || !*host || !obj) {
        if (error) *error = EINVAL;
        return 0;
    }
    // A bare "nas" becomes "//nas", so that plain hosts and share forms go through the same
    // parsing.
    std::string given = QEL_IsSharePath(host) ? host : std::string("//") + host;
    char path[4096];
    tagQEL_SHARE_PARTS parts{};
    if (!QEL_NormalizeSharePath(given.c_str(), path, sizeof(path)) || !QEL_SplitSharePath(path, &parts)) {
        if (error) *error = EINVAL;
        return 0;
    }
    // Only host and port are used: a share in the given name is dropped, so "//nas:1445/media"
    // lists "//nas:1445".
    std::string hostPath = "//" + std::string(parts.host);
    if (parts.port) hostPath += ":" + std::to_string(parts.port);
    QEL_SmbContext* context = QEL_SmbContext::ForThread();
    if (!context) {
        if (error) *error = ENOMEM;
        return 0;
    }
    int failure = 0;
    auto* dir = context->OpenDir(hostPath.c_str(), &failure);
    if (!dir) {
        if (error) *error = static_cast<uint32_t>(failure);
        return 0;
    }
    uint32_t type = 0;
    char name[260];
    int ok = 1;
    while (context->ReadDirEntry(dir, &type, name, sizeof(name))) {
        size_t length = strlen(name);
        // The length is tested before the last character is read, as an empty name has none.
        // "media" is kept, "C$" is skipped.
        if (type != SMBC_FILE_SHARE || length == 0 || name[length - 1] == '$') continue;
        ZOT_ConfigObj* share = obj->AddConfigObj(name);
        std::string remote = hostPath + "/" + name;
        // Leaves the loop instead of returning, so that the directory is closed below. Shares
        // added before the failure stay in obj.
        if (!share || !share->AddField("RemoteName", remote.c_str())) {
            if (error) *error = ENOMEM;
            ok = 0;
            break;
        }
    }
    context->CloseDir(dir);
    return ok;
}

int ZOT_CanOpenShare(const char* share, uint32_t* error) {
    if (error) *error = 0;
    QEL_SmbContext* context = share && *share ? QEL_SmbContext::ForThread() : nullptr;
    if (!context) {
        // A null context has two causes; looking at share again tells a missing name (EINVAL) from
        // a context that could not be had (ENOMEM).
        if (error) *error = share && *share ? ENOMEM : EINVAL;
        return 0;
    }
    int failure = 0;
    // Opening is the whole test; the share's entries are not read.
    auto* dir = context->OpenDir(share, &failure);
    if (!dir) {
        if (error) *error = static_cast<uint32_t>(failure);
        return 0;
    }
    context->CloseDir(dir);
    return 1;
}

int ZOT_EnumHosts(ZOT_ConfigObj* obj, uint32_t* error) {
    if (error) *error = 0;
    if (!obj) {
        if (error) *error = EINVAL;
        return 0;
    }
    QEL_SmbContext* context = QEL_SmbContext::ForThread();
    if (!context) {
        if (error) *error = ENOMEM;
        return 0;
    }
    // Workgroups first, then the servers each one's master browser knows.
    std::vector<std::string> groups;
    int failure = 0;
    auto* top = context->OpenDir("", &failure);
    if (!top) return 1; // nothing browses here
    uint32_t type = 0;
    char name[260];
    // The names are copied out first, so the top listing is closed before any workgroup is opened.
    while (context->ReadDirEntry(top, &type, name, sizeof(name)))
        if (type == SMBC_WORKGROUP && name[0]) groups.emplace_back(name);
    context->CloseDir(top);
    // Each listing is bounded by the client's time-out; the whole by a few of them.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * QEL_SmbContext::TIMEOUT_MS);
    for (const std::string& group : groups) {
        // Checked only between workgroups: a listing begun just before the deadline still runs to
        // its end.
        if (std::chrono::steady_clock::now() > deadline) {
            ZOT_REPORT(4, "ZOT_EnumHosts: browsing took too long; the remaining workgroups are left out");
            break;
        }
        auto* dir = context->OpenDir(("//" + group).c_str(), &failure);
        // A workgroup that cannot be opened is passed over and does not fail the enumeration.
        if (!dir) continue;
        while (context->ReadDirEntry(dir, &type, name, sizeof(name))) {
            if (type != SMBC_SERVER || !name[0]) continue;
            ZOT_Field* field = nullptr;
            // A server listed under two workgroups gets one field; so does one that obj already
            // held before the call.
            if (obj->GetFieldByName(name, &field)) continue;
            if (!obj->AddField(name, &field, 1, 0)) {
                if (error) *error = ENOMEM;
                context->CloseDir(dir);
                return 0;
            }
        }
        context->CloseDir(dir);
    }
    return 1;
}
