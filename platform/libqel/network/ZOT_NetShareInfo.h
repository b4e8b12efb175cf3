// ZOT_NetShareInfo: one network share of a user configuration, with its login and sizes.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libqel/admin/QEL_Secrets.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>
#include <string>

class ZOT_ConfigObj;

// Plain record: copies copy every field. The password is a secret (QEL_Secrets.h).
class ZOT_NetShareInfo : public ZOT_Object {
public:
    ZOT_NetShareInfo() = default;
    ZOT_NetShareInfo(const ZOT_NetShareInfo&) = default;
    ZOT_NetShareInfo& operator=(const ZOT_NetShareInfo&) = default;
    // The password does not stay in freed memory.
    ~ZOT_NetShareInfo() override { ZOT_WipeSecret(m_password, sizeof(m_password)); }

    [[nodiscard]] uint32_t GetShareId() const { return m_shareId; }
    void SetShareId(uint32_t id) { m_shareId = id; }
    [[nodiscard]] uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    [[nodiscard]] uint64_t GetTotalDiskSpace() const { return m_totalDiskSpace; }
    void SetTotalDiskSpace(uint64_t bytes) { m_totalDiskSpace = bytes; }
    [[nodiscard]] uint64_t GetFreeDiskSpace() const { return m_freeDiskSpace; }
    void SetFreeDiskSpace(uint64_t bytes) { m_freeDiskSpace = bytes; }
    [[nodiscard]] int GetAutoConnect() const { return m_autoConnect; }
    void SetAutoConnect(int flag) { m_autoConnect = flag; }
    [[nodiscard]] int GetAssignDriveLetter() const { return m_assignDriveLetter; }
    void SetAssignDriveLetter(int flag) { m_assignDriveLetter = flag; }
    [[nodiscard]] const char* GetDriveLetter() const { return m_driveLetter; }
    void SetDriveLetter(const char* text) { QEL_SetText(m_driveLetter, text); }
    [[nodiscard]] const char* GetShareName() const { return m_shareName; }
    void SetShareName(const char* text) { QEL_SetText(m_shareName, text); }
    [[nodiscard]] int GetUseCustomLogin() const { return m_useCustomLogin; }
    void SetUseCustomLogin(int flag) { m_useCustomLogin = flag; }
    [[nodiscard]] const char* GetUserName() const { return m_userName; }
    void SetUserName(const char* text) { QEL_SetText(m_userName, text); }
    [[nodiscard]] const char* GetPassword() const { return m_password; }
    void SetPassword(const char* text) { QEL_SetText(m_password, text); }

    // secretForm and keyText: QEL_Secrets.h. Deserialize keeps the stored password when the object
    // carries none only while the host, port, share and user it was typed for stay the same; otherwise
    // the password is emptied and WasPasswordDropped tells it.
    int Serialize(ZOT_ConfigObj* obj, uint32_t secretForm = QEL_SECRETS_OMIT,
                  const char* keyText = nullptr) const;
    int Deserialize(const ZOT_ConfigObj* obj, const char* keyText = nullptr);
    [[nodiscard]] bool WasPasswordDropped() const { return m_passwordDropped; }
    // "//host[:port]/share" of the share name (port 445 left out), then a line break and the user: where
    // the password goes. Empty for a name that is no share.
    [[nodiscard]] std::string GetLoginTarget() const;

private:
    uint32_t m_shareId = 0xFFFFFFFF;
    uint32_t m_status = 10;
    uint64_t m_totalDiskSpace = 0;
    uint64_t m_freeDiskSpace = 0;
    int m_autoConnect = 0;
    int m_assignDriveLetter = 0;
    char m_driveLetter[64] = {};
    char m_shareName[260] = {};
    int m_useCustomLogin = 0;
    char m_userName[260] = {};
    char m_password[260] = {};
    bool m_passwordDropped = false;
};
