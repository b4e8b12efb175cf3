// ZOT_NetShareList: the network shares of a user configuration; owns its shares.
#pragma once

#include "libqel/admin/QEL_Secrets.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/network/ZOT_NetShareInfo.h"

#include <cstdint>
#include <string>
#include <vector>

class ZOT_ConfigObj;

// Items: data = the share (owned), id = the share id, name = the share name.
class ZOT_NetShareList : public QEL_OwnedList<ZOT_NetShareInfo> {
public:
    ZOT_NetShareList() = default;

    int GetShare(uint32_t id, ZOT_NetShareInfo** share) const { return GetItem(id, share); }
    int GetShare(const char* name, ZOT_NetShareInfo** share) const { return GetItem(name, share); }
    [[nodiscard]] int IsShareExists(const char* name) const { return GetListItem(name) != nullptr; }

    // Appends the share (taken over on success) under its share name with the list's next id, which
    // also becomes its share id. 0 for null, an empty share name or when memory runs out.
    int AddShare(ZOT_NetShareInfo* share);

    // A share connected by hand, kept for later starts: the entry naming the same share (any form,
    // compared in the one form of QEL_SharePath.h) is updated, else one is appended under the share's
    // root. It connects automatically, under alias when one is given, with user and password when a
    // user is given (else as guest). 1 with *share (optional) the entry; 0 for a name that is no share,
    // does not fit or when memory runs out.
    int RememberConnection(const char* shareName, const char* alias, const char* user, const char* password,
                           ZOT_NetShareInfo** share = nullptr);
    // The entry of that share no longer connects automatically; its login stays. 1 with *share
    // (optional) the entry; 0 when no entry names the share.
    int ForgetConnection(const char* shareName, ZOT_NetShareInfo** share = nullptr);

    // Saved edits of the stored list (ZOT_EditRevision); a copy carries the one it was read at, 0 when
    // not known. Written as the field "Revision" when known.
    [[nodiscard]] uint32_t GetRevision() const { return m_revision; }
    void SetRevision(uint32_t revision) { m_revision = revision; }

    // One child object per share; secretForm and keyText: QEL_Secrets.h.
    int Serialize(ZOT_ConfigObj* obj, uint32_t secretForm = QEL_SECRETS_OMIT,
                  const char* keyText = nullptr) const;
    // Replaces the shares (and the revision) by those of obj. A share that arrives without password keeps the
    // password of the share it replaces (same share id) only while its host, port, share and user stay the
    // same (ZOT_NetShareInfo::Deserialize). 0, list emptied, when one does not read.
    int Deserialize(const ZOT_ConfigObj* obj, const char* keyText = nullptr);
    // The share names whose password the last Deserialize emptied, for a message.
    [[nodiscard]] const std::vector<std::string>& GetDroppedPasswords() const { return m_droppedPasswords; }

private:
    // The first entry whose share name has that root; null when none has.
    ZOT_NetShareInfo* FindByRoot(const std::string& root) const;

    uint32_t m_revision = 0;
    std::vector<std::string> m_droppedPasswords;
};
