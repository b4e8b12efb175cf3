#include "libqel/admin/ZOT_BatchHost.h"

#include "libqel/base/QEL_Fields.h"

void ZOT_BatchHost::CopyFields(const ZOT_BatchHost& other) {
    m_hostId = other.m_hostId;
    memcpy(m_hostName, other.m_hostName, sizeof(m_hostName));
    if (!QEL_CopyValueList(&m_shares, other.m_shares)) SetValid(0);
}

int ZOT_BatchHost::Serialize(ZOT_ConfigObj* obj) const {
    return obj && obj->AddField("HostId", m_hostId) && obj->AddField("HostName", m_hostName) &&
           QEL_SerializeValueList(obj, "Shares", m_shares);
}

int ZOT_BatchHost::Deserialize(const ZOT_ConfigObj* obj) {
    return obj && QEL_ReadField(obj, "HostId", &m_hostId) && QEL_ReadField(obj, "HostName", m_hostName) &&
           QEL_DeserializeValueList(obj, "Shares", &m_shares);
}
