// ZOT_BatchHost: one host of a batch command and the shares to search on it.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/base/QEL_ValueList.h"

#include <cstdint>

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

    int Serialize(ZOT_ConfigObj* obj) const;
    int Deserialize(const ZOT_ConfigObj* obj);

private:
    void CopyFields(const ZOT_BatchHost& other);

    uint32_t m_hostId = 0xFFFFFFFF;
    char m_hostName[260] = {};
    ZOT_List<uint32_t> m_shares;
};
