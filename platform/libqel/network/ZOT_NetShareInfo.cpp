/*
 * Writes a share record to a configuration object and reads it back, tying the password to the
 * place it is meant for. GetLoginTarget builds that place as a text from the share name and user;
 * Serialize seals the password with it, and Deserialize compares it before and after reading to
 * decide whether a password already held may stay.
 */
#include "libqel/network/ZOT_NetShareInfo.h"

#include "libkor/base/ZOT_WipeSecret.h"
#include "libqel/base/QEL_Fields.h"
#include "libqel/network/QEL_SharePath.h"

#include <string>

int ZOT_NetShareInfo::Serialize(ZOT_ConfigObj* obj, uint32_t secretForm, const char* keyText) const {
    if (!obj) return 0;
    // Sealed with the host, port, share and user it was typed for.
    const std::string target = GetLoginTarget();
    // The entry points into target, so that string must live until QEL_WriteSecrets returns.
    const QEL_SecretText secrets[] = {{"Password", m_password, target.c_str()}};
    // The chain stops at the first field that fails, leaving the earlier ones in obj; the password
    // comes last.
    return obj->AddField("ShareId", m_shareId) && obj->AddField("Status", m_status) &&
           obj->AddField("TotalDiskSpace", m_totalDiskSpace) &&
           obj->AddField("FreeDiskSpace", m_freeDiskSpace) &&
           obj->AddField("AutoConnect", int32_t(m_autoConnect)) &&
           obj->AddField("AssignDriveLetter", int32_t(m_assignDriveLetter)) &&
           obj->AddField("DriveLetter", m_driveLetter) && obj->AddField("ShareName", m_shareName) &&
           obj->AddField("UseCustomLogin", int32_t(m_useCustomLogin)) &&
           obj->AddField("UserName", m_userName) && QEL_WriteSecrets(obj, secrets, 1, secretForm, keyText);
}

std::string ZOT_NetShareInfo::GetLoginTarget() const {
    char path[4096];
    tagQEL_SHARE_PARTS parts{};
    if (!QEL_NormalizeSharePath(m_shareName, path, sizeof(path)) || !QEL_SplitSharePath(path, &parts) ||
        !parts.share[0])
        return {};
    std::string target = "//" + std::string(parts.host);
    // Only the host is lowercased, and only in ASCII; share and user keep their case, so a change
    // of case there makes another target.
    for (char& c : target)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Host NAS, port 445, share Media and custom user bob give "//nas/Media", a line break and
    // "bob"; port 4450 would give "//nas:4450/Media". Without the custom login the user part is
    // empty, so switching that flag can change the target too.
    if (parts.port && parts.port != 445) target += ":" + std::to_string(parts.port);
    return target + "/" + parts.share + "\n" + (m_useCustomLogin ? m_userName : "");
}

int ZOT_NetShareInfo::Deserialize(const ZOT_ConfigObj* obj, const char* keyText) {
    if (!obj) return 0;
    m_passwordDropped = false;
    // Must be taken before the reads below overwrite the share name, login flag and user.
    const std::string before = GetLoginTarget();
    QEL_SecretField secrets[] = {{"Password", m_password, sizeof(m_password)}};
    const int read = QEL_ReadField(obj, "ShareId", &m_shareId) && QEL_ReadField(obj, "Status", &m_status) &&
                     QEL_ReadField(obj, "TotalDiskSpace", &m_totalDiskSpace) &&
                     QEL_ReadField(obj, "FreeDiskSpace", &m_freeDiskSpace) &&
                     QEL_ReadField(obj, "AutoConnect", &m_autoConnect) &&
                     QEL_ReadField(obj, "AssignDriveLetter", &m_assignDriveLetter) &&
                     QEL_ReadField(obj, "DriveLetter", m_driveLetter) &&
                     QEL_ReadField(obj, "ShareName", m_shareName) &&
                     QEL_ReadField(obj, "UseCustomLogin", &m_useCustomLogin) &&
                     QEL_ReadField(obj, "UserName", m_userName);
    // A sealed password opens only for the login target it was sealed with.
    const std::string now = GetLoginTarget();
    // Set only now because the target depends on the fields just read.
    secrets[0].boundTo = now.c_str();
    if (!read || !QEL_ReadSecrets(obj, secrets, 1, keyText)) return 0;
    // A password kept from before goes only where it was typed for: a renamed entry, another user or a
    // share name that is none gets none.
    if (!secrets[0].arrived && m_password[0] && (before.empty() || now != before)) {
        // An empty earlier target is tested separately, since two names that are no share would
        // otherwise compare equal and keep the password.
        ZOT_WipeSecret(m_password, sizeof(m_password));
        m_passwordDropped = true;
    }
    return read;
}
