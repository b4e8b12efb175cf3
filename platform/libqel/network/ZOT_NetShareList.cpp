/*
 * Keeps a user's network shares in an owned list and finds them by the share they name, not by
 * their spelling. RememberConnection and ForgetConnection both reduce the given name to a root
 * with ShareRoot and look it up with FindByRoot; only the first appends, through AddShare, and
 * neither removes an entry. Deserialize sets the current records aside first, because a new record
 * may need its predecessor's password.
 */
#include "libqel/network/ZOT_NetShareList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/network/QEL_SharePath.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// "//host[:port]/share" of a share name in any form; empty when it names no share.
std::string ShareRoot(const char* name) {
    char path[4096];
    tagQEL_SHARE_PARTS parts{};
    if (!name || !QEL_NormalizeSharePath(name, path, sizeof(path)) || !QEL_SplitSharePath(path, &parts) ||
        !parts.share[0])
        return {};
    // Port 0 is left out: host srv, port 445 and share docs give //srv:445/docs, with port 0
    // //srv/docs.
    std::string root = "//" + std::string(parts.host);
    if (parts.port) root += ":" + std::to_string(parts.port);
    return root + "/" + parts.share;
}

} // namespace

int ZOT_NetShareList::AddShare(ZOT_NetShareInfo* share) {
    if (!share || !share->GetShareName()[0]) return 0;
    uint32_t id = 0;
    // The list hands out the id, so the share can only get it after the append; on failure the
    // caller still owns the share.
    if (!AddItemToTail(share, share->GetShareName(), &id)) return 0;
    share->SetShareId(id);
    return 1;
}

ZOT_NetShareInfo* ZOT_NetShareList::FindByRoot(const std::string& root) const {
    for (Item* item = GetHead(); item; item = item->GetNext())
        if (item->GetData() && ShareRoot(item->GetData()->GetShareName()) == root) return item->GetData();
    return nullptr;
}

int ZOT_NetShareList::RememberConnection(const char* shareName, const char* alias, const char* user,
                                         const char* password, ZOT_NetShareInfo** share) {
    const std::string root = ShareRoot(shareName);
    // The record's fields are fixed buffers: a login or alias that does not fit is not kept cut short.
    auto fits = [](const char* text, size_t capacity) { return !text || strlen(text) < capacity; };
    // Checked before an entry is touched, so a refusal leaves the list as it was. The end mark
    // counts: an alias of 63 characters passes, one of 64 does not.
    if (root.empty() || root.size() >= 260 || !fits(alias, 64) || !fits(user, 260) || !fits(password, 260))
        return 0;
    ZOT_NetShareInfo* entry = FindByRoot(root);
    if (!entry) {
        auto added = std::unique_ptr<ZOT_NetShareInfo>(new (std::nothrow) ZOT_NetShareInfo());
        if (!added) return 0;
        added->SetShareName(root.c_str());
        // The list owns the share once this succeeds, hence release() below; on failure the
        // unique_ptr deletes it.
        if (!AddShare(added.get())) return 0;
        entry = added.release();
    }
    const bool named = alias && alias[0];
    // Written in both cases, so that an earlier alias or login does not outlive a call without
    // one. A password without a user is dropped.
    entry->SetAssignDriveLetter(named ? 1 : 0);
    entry->SetDriveLetter(named ? alias : "");
    const bool login = user && user[0];
    entry->SetUseCustomLogin(login ? 1 : 0);
    entry->SetUserName(login ? user : "");
    entry->SetPassword(login && password ? password : "");
    entry->SetAutoConnect(1);
    if (share) *share = entry;
    return 1;
}

int ZOT_NetShareList::ForgetConnection(const char* shareName, ZOT_NetShareInfo** share) {
    const std::string root = ShareRoot(shareName);
    // An empty root is not searched for: it would match an entry whose own name yields no root.
    ZOT_NetShareInfo* entry = root.empty() ? nullptr : FindByRoot(root);
    if (!entry) return 0;
    entry->SetAutoConnect(0);
    if (share) *share = entry;
    return 1;
}

int ZOT_NetShareList::Serialize(ZOT_ConfigObj* obj, uint32_t secretForm, const char* keyText) const {
    if (obj && m_revision && !obj->AddField("Revision", m_revision)) return 0;
    return SerializeRecords(obj, [&](const ZOT_NetShareInfo& share, ZOT_ConfigObj* child) {
        return share.Serialize(child, secretForm, keyText);
    });
}

int ZOT_NetShareList::Deserialize(const ZOT_ConfigObj* obj, const char* keyText) {
    if (!obj) return 0;
    m_droppedPasswords.clear();
    // Holds the old records until the function returns, so that each new one can look up its
    // predecessor by id.
    ZOT_NetShareList previous;
    if (!MoveRecordsTo(previous)) return 0;
    m_revision = 0;
    obj->GetField("Revision", &m_revision);
    return LoadRecords(
        obj,
        [&](const ZOT_ConfigObj* child, RecordKey& key) -> std::unique_ptr<ZOT_NetShareInfo> {
            uint32_t id = ZOT_NO_ID;
            child->GetField("ShareId", &id);
            ZOT_NetShareInfo* old = nullptr;
            // Starting from a copy of the old share lets its Deserialize compare the target and
            // keep the password.
            auto share = std::unique_ptr<ZOT_NetShareInfo>(previous.GetShare(id, &old)
                                                               ? new (std::nothrow) ZOT_NetShareInfo(*old)
                                                               : new (std::nothrow) ZOT_NetShareInfo());
            // An id that is invalid or already loaded in this run makes the record unreadable.
            if (!share || !share->Deserialize(child, keyText) || !ZOT_IsValidId(share->GetShareId()) ||
                GetListItem(share->GetShareId()))
                return nullptr;
            key = {share->GetShareName()[0] ? share->GetShareName() : nullptr, share->GetShareId()};
            if (share->WasPasswordDropped()) m_droppedPasswords.push_back(share->GetShareName());
            return share;
        },
        [](const ZOT_ConfigObj* child) {
            ZOT_REPORT(5, "ZOT_NetShareList::Deserialize: invalid network share - %s", child->GetName());
        });
}
