// ZOT_NetDisk: one network disk of a user configuration — a share, its mount slot, login and state.
#pragma once

#include <string>

#include "libkor/base/ZOT_Object.h"
#include "libkor/threads/ZOT_ProgressObjEx.h"
#include "libqel/admin/QEL_Secrets.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

class ZOT_ConfigObj;

// Copies copy every field, the progress object's progress, status and text included. The password
// is a secret (QEL_Secrets.h).
class ZOT_NetDisk : public ZOT_Object {
public:
    ZOT_NetDisk() = default;
    ~ZOT_NetDisk() override = default;
    ZOT_NetDisk(const ZOT_NetDisk& other) : ZOT_Object(other) { CopyFields(other); }
    ZOT_NetDisk& operator=(const ZOT_NetDisk& other) {
        if (this != &other) {
            ZOT_Object::operator=(other);
            CopyFields(other);
        }
        return *this;
    }

    [[nodiscard]] uint32_t GetDiskId() const { return m_diskId; }
    void SetDiskId(uint32_t id) { m_diskId = id; }
    // 0 failed, 1 completed (connected), 10 idle, 11 running, 14 pending, 26 connected, 27 disconnected.
    [[nodiscard]] uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    [[nodiscard]] uint32_t GetStatusCode() const { return m_statusCode; }
    void SetStatusCode(uint32_t code) { m_statusCode = code; }
    [[nodiscard]] uint64_t GetTotalDiskSpace() const { return m_totalDiskSpace; }
    void SetTotalDiskSpace(uint64_t bytes) { m_totalDiskSpace = bytes; }
    [[nodiscard]] uint64_t GetFreeDiskSpace() const { return m_freeDiskSpace; }
    void SetFreeDiskSpace(uint64_t bytes) { m_freeDiskSpace = bytes; }
    [[nodiscard]] uint64_t GetLastConnectTime() const { return m_lastConnectTime; }
    void SetLastConnectTime(uint64_t time) { m_lastConnectTime = time; }
    [[nodiscard]] const char* GetStatusString() const { return m_statusString; }
    void SetStatusString(const char* text) { QEL_SetText(m_statusString, text); }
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
    ZOT_ProgressObjEx* GetProgressObj() { return &m_progress; }

    // 1 while a connect or disconnect is running (11) or waiting (14).
    [[nodiscard]] int IsBusy() const { return m_status == 11 || m_status == 14; }
    // The client's icon of the status.
    [[nodiscard]] const char* GetStatusIcon() const {
        switch (m_status) {
        case 0:
            return ":/images/error_16px.png";
        case 1:
        case 26:
            return ":/images/ready_16px.png";
        case 10:
        case 27:
            return ":/images/idle_16px.png";
        case 11:
            return ":/images/bar_16px.png";
        default:
            return ":/images/ask_16px.png";
        }
    }

    int Serialize(ZOT_ConfigObj* obj, uint32_t secretForm = QEL_SECRETS_OMIT,
                  const char* keyText = nullptr) const;
    // Keeps the stored password when the object carries none, while the share and user stay; a sealed
    // password opens only for the share and user it was sealed with.
    int Deserialize(const ZOT_ConfigObj* obj, const char* keyText = nullptr);
    // What the password is for: the share and, with a login of its own, the user.
    [[nodiscard]] std::string GetLoginTarget() const;

private:
    void CopyFields(const ZOT_NetDisk& other);

    uint32_t m_diskId = 0xFFFFFFFF;
    uint32_t m_status = 10;
    uint32_t m_statusCode = 0;
    uint64_t m_totalDiskSpace = 0;
    uint64_t m_freeDiskSpace = 0;
    uint64_t m_lastConnectTime = 0;
    char m_statusString[64] = {};
    int m_assignDriveLetter = 0;
    char m_driveLetter[64] = {};
    char m_shareName[260] = {};
    int m_useCustomLogin = 0;
    char m_userName[260] = {};
    char m_password[260] = {};
    ZOT_ProgressObjEx m_progress;
};
