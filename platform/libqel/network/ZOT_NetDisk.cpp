/*
 * Copies a network disk record and moves it to and from a configuration object. The password is
 * handled apart from the plain fields: it is written and read together with a target text made of
 * share and user, which ties it to the login it was entered for. Reading therefore compares the
 * target before and after the plain fields change, and that decides whether a password already
 * held may stay.
 */
#include "libqel/network/ZOT_NetDisk.h"

#include "libkor/base/ZOT_WipeSecret.h"
#include "libqel/base/QEL_Fields.h"

#include <string>

void ZOT_NetDisk::CopyFields(const ZOT_NetDisk& other) {
    m_diskId = other.m_diskId;
    m_status = other.m_status;
    m_statusCode = other.m_statusCode;
    m_totalDiskSpace = other.m_totalDiskSpace;
    m_freeDiskSpace = other.m_freeDiskSpace;
    m_lastConnectTime = other.m_lastConnectTime;
    memcpy(m_statusString, other.m_statusString, sizeof(m_statusString));
    m_assignDriveLetter = other.m_assignDriveLetter;
    memcpy(m_driveLetter, other.m_driveLetter, sizeof(m_driveLetter));
    memcpy(m_shareName, other.m_shareName, sizeof(m_shareName));
    m_useCustomLogin = other.m_useCustomLogin;
    memcpy(m_userName, other.m_userName, sizeof(m_userName));
    memcpy(m_password, other.m_password, sizeof(m_password));
    // The progress object is carried over value by value through its getters and setters; a field
    // added to it needs a line here to be copied.
    auto& source = const_cast<ZOT_ProgressObjEx&>(other.m_progress); // its getters are not const
    m_progress.SetProgress(source.GetProgress());
    m_progress.SetProcessStatus(source.GetProcessStatus());
    m_progress.SetStatusString(source.GetStatusText().c_str());
}

int ZOT_NetDisk::Serialize(ZOT_ConfigObj* obj, uint32_t secretForm, const char* keyText) const {
    // Sealed with the share and user it was typed for.
    const std::string target = GetLoginTarget();
    // target must outlive the QEL_WriteSecrets call below, because the entry holds only a pointer
    // to its text.
    const QEL_SecretText secrets[] = {{"Password", m_password, target.c_str()}};
    return obj && obj->AddField("DiskId", m_diskId) && obj->AddField("Status", m_status) &&
           obj->AddField("StatusCode", m_statusCode) && obj->AddField("TotalDiskSpace", m_totalDiskSpace) &&
           obj->AddField("FreeDiskSpace", m_freeDiskSpace) &&
           obj->AddField("LastConnectTime", m_lastConnectTime) &&
           obj->AddField("StatusString", m_statusString) &&
           obj->AddField("AssignDriveLetter", int32_t(m_assignDriveLetter)) &&
           obj->AddField("DriveLetter", m_driveLetter) && obj->AddField("ShareName", m_shareName) &&
           obj->AddField("UseCustomLogin", int32_t(m_useCustomLogin)) &&
           obj->AddField("UserName", m_userName) && QEL_WriteSecrets(obj, secrets, 1, secretForm, keyText);
}

std::string ZOT_NetDisk::GetLoginTarget() const {
    // The line break keeps the two parts apart, so share "ab" with user "c" differs from share "a"
    // with user "bc". With the custom login off the user counts as empty, and a changed user name
    // alone does not change the target.
    return std::string(m_shareName) + '\n' + (m_useCustomLogin ? m_userName : "");
}

int ZOT_NetDisk::Deserialize(const ZOT_ConfigObj* obj, const char* keyText) {
    if (!obj) return 0;
    // Taken before the fields are read, since they overwrite the share and user it is built from.
    const std::string before = GetLoginTarget();
    QEL_SecretField secrets[] = {{"Password", m_password, sizeof(m_password)}};
    const int read =
        QEL_ReadField(obj, "DiskId", &m_diskId) && QEL_ReadField(obj, "Status", &m_status) &&
        QEL_ReadField(obj, "StatusCode", &m_statusCode) && QEL_ReadField(obj, "TotalDiskSpace", &m_totalDiskSpace) &&
        QEL_ReadField(obj, "FreeDiskSpace", &m_freeDiskSpace) &&
        QEL_ReadField(obj, "LastConnectTime", &m_lastConnectTime) &&
        QEL_ReadField(obj, "StatusString", m_statusString) &&
        QEL_ReadField(obj, "AssignDriveLetter", &m_assignDriveLetter) &&
        QEL_ReadField(obj, "DriveLetter", m_driveLetter) && QEL_ReadField(obj, "ShareName", m_shareName) &&
        QEL_ReadField(obj, "UseCustomLogin", &m_useCustomLogin) && QEL_ReadField(obj, "UserName", m_userName);
    // A sealed password opens only for the share and user it was sealed with; one kept from before stays
    // only with them.
    const std::string now = GetLoginTarget();
    // Set only now because the target depends on the share and user just read.
    secrets[0].boundTo = now.c_str();
    if (!read || !QEL_ReadSecrets(obj, secrets, 1, keyText)) return 0;
    // A password held for one share must not be offered to another: if the record changes the
    // share and brings no password, the old one is wiped. The comparison is exact, so a change of
    // letter case counts as well.
    if (!secrets[0].arrived && now != before) ZOT_WipeSecret(m_password, sizeof(m_password));
    return 1;
}
