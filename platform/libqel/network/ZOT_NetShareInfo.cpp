#include "libqel/network/ZOT_NetShareInfo.h"

#include "libqel/base/QEL_Fields.h"

int ZOT_NetShareInfo::Serialize(ZOT_ConfigObj* obj, uint32_t secretForm, const char* keyText) const {
    if (!obj) return 0;
    const QEL_SecretText secrets[] = {{"Password", m_password}};
    return obj->AddField("ShareId", m_shareId) && obj->AddField("Status", m_status) &&
           obj->AddField("TotalDiskSpace", m_totalDiskSpace) &&
           obj->AddField("FreeDiskSpace", m_freeDiskSpace) &&
           obj->AddField("AutoConnect", int32_t(m_autoConnect)) &&
           obj->AddField("AssignDriveLetter", int32_t(m_assignDriveLetter)) &&
           obj->AddField("DriveLetter", m_driveLetter) && obj->AddField("ShareName", m_shareName) &&
           obj->AddField("UseCustomLogin", int32_t(m_useCustomLogin)) &&
           obj->AddField("UserName", m_userName) && QEL_WriteSecrets(obj, secrets, 1, secretForm, keyText);
}

int ZOT_NetShareInfo::Deserialize(const ZOT_ConfigObj* obj, const char* keyText) {
    if (!obj) return 0;
    QEL_SecretField secrets[] = {{"Password", m_password, sizeof(m_password)}};
    return QEL_ReadField(obj, "ShareId", &m_shareId) && QEL_ReadField(obj, "Status", &m_status) &&
           QEL_ReadField(obj, "TotalDiskSpace", &m_totalDiskSpace) &&
           QEL_ReadField(obj, "FreeDiskSpace", &m_freeDiskSpace) &&
           QEL_ReadField(obj, "AutoConnect", &m_autoConnect) &&
           QEL_ReadField(obj, "AssignDriveLetter", &m_assignDriveLetter) &&
           QEL_ReadField(obj, "DriveLetter", m_driveLetter) && QEL_ReadField(obj, "ShareName", m_shareName) &&
           QEL_ReadField(obj, "UseCustomLogin", &m_useCustomLogin) &&
           QEL_ReadField(obj, "UserName", m_userName) && QEL_ReadSecrets(obj, secrets, 1, keyText);
}
