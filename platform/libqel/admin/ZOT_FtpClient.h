// ZOT_FtpClient: the settings an FTP transfer would use, kept as a record only — nothing in the product
// transfers by FTP (updates are fetched and checked elsewhere).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

class ZOT_FtpClient : public ZOT_Object {
public:
    ZOT_FtpClient() = default;
    ZOT_FtpClient(const ZOT_FtpClient&) = delete;
    ZOT_FtpClient& operator=(const ZOT_FtpClient&) = delete;

    [[nodiscard]] const char* GetServerName() const { return m_serverName; }
    void SetServerName(const char* text) { QEL_SetText(m_serverName, text); }
    [[nodiscard]] const char* GetUserName() const { return m_userName; }
    void SetUserName(const char* text) { QEL_SetText(m_userName, text); }
    // A secret: in memory only.
    [[nodiscard]] const char* GetPassword() const { return m_password; }
    void SetPassword(const char* text) { QEL_SetText(m_password, text); }
    [[nodiscard]] const char* GetRemoteDirectory() const { return m_remoteDirectory; }
    void SetRemoteDirectory(const char* text) { QEL_SetText(m_remoteDirectory, text); }
    // Time-outs in milliseconds.
    [[nodiscard]] uint32_t GetConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(uint32_t ms) { m_connectTimeout = ms; }
    [[nodiscard]] uint32_t GetReplyTimeout() const { return m_replyTimeout; }
    void SetReplyTimeout(uint32_t ms) { m_replyTimeout = ms; }
    [[nodiscard]] uint32_t GetFtpBlockSize() const { return m_ftpBlockSize; }
    void SetFtpBlockSize(uint32_t bytes) { m_ftpBlockSize = bytes; }

private:
    char m_serverName[260] = {};
    char m_userName[260] = {};
    char m_password[260] = {};
    char m_remoteDirectory[4096] = {};
    uint32_t m_connectTimeout = 30000;
    uint32_t m_replyTimeout = 30000;
    uint32_t m_ftpBlockSize = 65536;
};
