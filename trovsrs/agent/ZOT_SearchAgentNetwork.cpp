// ZOT_SearchAgent's network drives and share list: ConnectNetworkDrive, DisconnectNetworkDrive,
// GetAvailableDiskLetters, GetNetShareList, SetNetShareList.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_DiskVolumeList.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/network/QEL_ShareCredentials.h"
#include "libqel/network/QEL_SharePath.h"
#include "libqelsmb/network/ZOT_NetDrive.h"
#include "libqelsmb/network/ZOT_NetShareCtrl.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <cerrno>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* EmptyAsNull(const char* text) {
    return text && text[0] ? text : nullptr;
}

} // namespace

int ZOT_SearchAgent::ConnectNetworkDrive(const char* inLocalName, const char* inRemoteName,
                                         const char* inUserName, const char* inPassword, uint32_t* outStatus,
                                         uint32_t* outErrorCode) {
    if (!Gate(ZOT_SEARCH_OP_ConnectNetworkDrive)) return 0;
    if (!outStatus || !outErrorCode) return 0;
    *outStatus = 0;
    *outErrorCode = 0;
    // Only a share name is taken (no local path, no login or option written into the host part); nothing
    // is mounted: the connector opens the share and keeps its login, the local name is an alias.
    char normalized[4096];
    uint32_t error = 0;
    if (!inRemoteName || !QEL_IsSharePath(inRemoteName) ||
        !QEL_NormalizeSharePath(inRemoteName, normalized, sizeof(normalized))) {
        char shown[512];
        QEL_RedactSharePath(inRemoteName ? inRemoteName : "", shown, sizeof(shown));
        ZOT_REPORT(5, "ZOT_SearchAgent::ConnectNetworkDrive: not a share name - %s", shown);
        *outErrorCode = EINVAL;
        return 1;
    }
    if (ZOT_ConnectNetworkDrive(EmptyAsNull(inLocalName), normalized, EmptyAsNull(inUserName),
                                EmptyAsNull(inPassword), &error)) {
        *outStatus = 1;
        // The share list keeps the connection (its password sealed with the configuration) so that the
        // next start connects it again.
        ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_SHARES | ZOT_CHANGE_NOTHING_ELSE);
        int kept = 0;
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            ZOT_NetShareInfo* share = nullptr;
            kept = m_userConfig->GetNetShares()->RememberConnection(normalized, EmptyAsNull(inLocalName),
                                                                    EmptyAsNull(inUserName),
                                                                    EmptyAsNull(inPassword), &share);
            if (kept) share->SetStatus(ZOT_NETSHARE_CONNECTED);
        }
        if (!kept || !change.Save())
            ZOT_REPORT(
                4, "ZOT_SearchAgent::ConnectNetworkDrive: %s is connected but not kept for later starts%s%s",
                normalized, change.GetFailure().empty() ? "" : ": ", change.GetFailure().c_str());
    } else {
        *outErrorCode = error ? error : EIO;
    }
    return 1;
}

int ZOT_SearchAgent::DisconnectNetworkDrive(const char* inResourceName, uint32_t inForce, uint32_t* outStatus,
                                            uint32_t* outErrorCode) {
    if (!Gate(ZOT_SEARCH_OP_DisconnectNetworkDrive)) return 0;
    if (!inResourceName || !outStatus || !outErrorCode) return 0;
    uint32_t error = 0;
    // An alias names its share only while connected: the share is looked up first.
    char remote[4096] = "";
    const bool known = ZOT_IsNetworkDriveConnected(inResourceName, remote, sizeof(remote)) != 0;
    const int done = ZOT_DisconnectNetworkDrive(inResourceName, inForce ? 1 : 0, &error);
    *outStatus = done ? 1 : 0;
    *outErrorCode = done ? 0 : (error ? error : EIO);
    if (done && known) {
        ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_SHARES | ZOT_CHANGE_NOTHING_ELSE);
        int forgotten = 0;
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            ZOT_NetShareInfo* share = nullptr;
            forgotten = m_userConfig->GetNetShares()->ForgetConnection(remote, &share);
            if (forgotten) share->SetStatus(ZOT_NETSHARE_IDLE);
        }
        if (forgotten && !change.Save())
            ZOT_REPORT(4, "ZOT_SearchAgent::DisconnectNetworkDrive: %s stays kept for later starts: %s",
                       remote, change.GetFailure().c_str());
    }
    return 1;
}

int ZOT_SearchAgent::GetAvailableDiskLetters(ZOT_ConfigObj** outLetters) {
    if (!Gate(ZOT_SEARCH_OP_GetAvailableDiskLetters)) return 0;
    if (!outLetters) return 0;
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("DiskLetters"));
    if (!out || !out->IsValid() || !ZOT_GetAvailableDiskLetters(out.get())) {
        ZOT_REPORT(5, "Cannot get available disk letters.");
        return 0;
    }
    *outLetters = out.release();
    return 1;
}

int ZOT_SearchAgent::GetNetShareList(ZOT_ConfigObj** outNetShareListObj) {
    if (!Gate(ZOT_SEARCH_OP_GetNetShareList)) return 0;
    const ZOT_ConfigSavedRead saved(m_userConfig);
    if (!outNetShareListObj) return 0;
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("NetShares"));
    if (!out || !out->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetNetShareList: cannot create network shares config object");
        return 0;
    }
    int done = 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_NetShareList* shares = m_userConfig->GetNetShares();
        // A copy read before any saved edit still carries a revision, so that its store is checked.
        if (!shares->GetRevision()) shares->SetRevision(1);
        done = shares->Serialize(out.get(), QEL_SECRETS_OMIT);
    }
    if (!done) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetNetShareList: cannot serialize network shares");
        return 0;
    }
    *outNetShareListObj = out.release();
    return 1;
}

int ZOT_SearchAgent::SetNetShareList(ZOT_ConfigObj* inNetShareListObj) {
    if (!Gate(ZOT_SEARCH_OP_SetNetShareList)) return 0;
    if (!inNetShareListObj) return 0;
    if (!ZOT_EditRevision::IsSentReadable(inNetShareListObj, "The network share list")) return 0;
    // The list empties itself when a share does not read: a damaged object is tried on a scratch list
    // first, so that it never costs the stored shares.
    ZOT_NetShareList trial;
    int done = trial.Deserialize(inNetShareListObj);
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_SHARES | ZOT_CHANGE_NOTHING_ELSE);
    // Each entry's share and login before: an entry removed or pointed elsewhere loses its connection.
    struct Entry {
        std::string name, target;
        bool password;
    };
    std::map<uint32_t, Entry> before;
    std::vector<std::string> gone;
    bool passwordGone = false;
    if (done) {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_NetShareList* shares = m_userConfig->GetNetShares();
        const uint32_t stored = shares->GetRevision();
        // The whole list is replaced: a list read before another client's store would undo that store.
        if (ZOT_EditRevision::IsStale(trial.GetRevision(), stored)) {
            ZOT_REPORT(5,
                       "The network share list %s: these changes were not saved. Open it again to edit "
                       "what is stored now.",
                       ZOT_EditRevision::CHANGED_MEANWHILE);
            return 0;
        }
        for (auto* item = shares->GetHead(); item; item = item->GetNext())
            if (const ZOT_NetShareInfo* share = item->GetData())
                before[share->GetShareId()] = {share->GetShareName(), share->GetLoginTarget(),
                                               share->GetPassword()[0] != 0};
        done = shares->Deserialize(inNetShareListObj);
        shares->SetRevision(ZOT_EditRevision::Next(stored));
        for (const auto& [id, was] : before) {
            ZOT_NetShareInfo* now = nullptr;
            if (shares->GetShare(id, &now) && now && now->GetLoginTarget() == was.target) continue;
            gone.push_back(was.name);
            passwordGone = passwordGone || was.password;
        }
    }
    if (!done) {
        change.Undo();
        ZOT_REPORT(5, "ZOT_SearchAgent::SetNetShareList: cannot deserialize net share list");
        return 0;
    }
    // The version this save replaces holds the passwords it takes away: it is not kept as the backup.
    if (passwordGone) m_userConfig->DropBackupOnNextSave();
    if (!SaveChange(&change)) return 0;
    // After the save: a connection kept for a share the list no longer names that way, and its login,
    // go now rather than at the next start.
    for (const std::string& name : gone) {
        char normalized[4096];
        uint32_t error = 0;
        if (!QEL_NormalizeSharePath(name.c_str(), normalized, sizeof(normalized)) ||
            !ZOT_IsNetworkDriveConnected(normalized, nullptr, 0))
            continue;
        if (ZOT_DisconnectNetworkDrive(normalized, 1, &error))
            LogMessage("%s - disconnected: its share entry was removed or changed", normalized);
    }
    // The logins the shares are reached with are the list's as saved: a removed or moved entry's goes,
    // every entry's own is taken (a share with one is never read as a guest).
    for (const std::string& name : gone) {
        char normalized[4096];
        tagQEL_SHARE_PARTS parts{};
        if (QEL_NormalizeSharePath(name.c_str(), normalized, sizeof(normalized)) &&
            QEL_SplitSharePath(normalized, &parts))
            QEL_ShareCredentials::Forget(parts.host, parts.port, parts.share);
    }
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        QEL_ShareCredentials::AddShareList(m_userConfig->GetNetShares());
    }
    return 1;
}
