// ZOT_BatchHost: one host of a batch command and the shares to search on it.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/base/QEL_ValueList.h"

#include <cstdint>
#include <string>

class ZOT_ConfigObj;

// Copies are deep (the share list is copied item by item).
class ZOT_BatchHost : public ZOT_Object {
public:
    ZOT_BatchHost() = default;
    ~ZOT_BatchHost() override = default;
    ZOT_BatchHost(const ZOT_BatchHost& other) : ZOT_Object(other) { CopyFields(other); }
    ZOT_BatchHost& operator=(const ZOT_BatchHost& other) {
        if (this != &other) {
            ZOT_Object::operator=(other);
            CopyFields(other);
        }
        return *this;
    }

    [[nodiscard]] uint32_t GetHostId() const { return m_hostId; }
    void SetHostId(uint32_t id) { m_hostId = id; }
    [[nodiscard]] const char* GetHostName() const { return m_hostName; }
    void SetHostName(const char* text) { QEL_SetText(m_hostName, text); }
    // One item per share: the share as item name.
    ZOT_List<uint32_t>* GetShareList() { return &m_shares; }
    [[nodiscard]] const ZOT_List<uint32_t>* GetShareList() const { return &m_shares; }

    // Why the client could not list the host's shares ("Connection refused"), for a host sent without
    // any; "" when it gave no reason. Sent as the optional field "ListFailure", which older servers skip.
    [[nodiscard]] const char* GetListFailure() const { return m_listFailure; }
    void SetListFailure(const char* text) { QEL_SetText(m_listFailure, text); }

    int Serialize(ZOT_ConfigObj* obj) const;
    int Deserialize(const ZOT_ConfigObj* obj);

    // Why host cannot be a host of a batch ("" when it can): empty, with control characters, longer
    // than a host name may be (253 bytes, 63 between dots), or with characters no host name holds.
    static std::string HostRefusal(const char* host);
    // Why share cannot be one of a host's shares ("" when it can). A batch searches network shares: a
    // local folder ("/srv"), an empty, "." or ".." part, control characters or a name that is no share
    // name are refused. A bare name is a share of the host ("docs", "docs/sub"); "//host/share",
    // "\\host\share" and "smb://host/share" are taken as share names.
    static std::string ShareRefusal(const char* share);
    // The first of HostRefusal and ShareRefusal of this host and its shares, naming them; "" for none.
    [[nodiscard]] std::string Refusal() const;

private:
    void CopyFields(const ZOT_BatchHost& other);

    uint32_t m_hostId = 0xFFFFFFFF;
    char m_hostName[260] = {};
    char m_listFailure[260] = {};
    ZOT_List<uint32_t> m_shares;
};
