// QEL_Update: what an update check found: one product package, or the answer "no update".
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

// Operation codes of a finished check.
enum : uint32_t {
    QEL_UPDATE_NONE = 0, // nothing newer
    QEL_UPDATE_CHECK_FAILED = 1,
    // The starting code of a new record, so one that no check has filled in does not read as
    // "nothing newer", which is 0.
    QEL_UPDATE_NOT_CHECKED = 2,
    QEL_UPDATE_AVAILABLE = 3, // codes 3-5 offer the update to the user
    QEL_UPDATE_RECOMMENDED = 4,
    QEL_UPDATE_REQUIRED = 5,
};

// A plain record: setters store what they are given and nothing is checked or derived from another
// field. The texts sit in arrays inside the object, so a pointer from their getters lasts only as
// long as the object and shows whatever is set later. Those arrays alone take over 15,000 bytes,
// which counts where records are copied or placed on a small stack.
class QEL_Update : public ZOT_Object {
public:
    QEL_Update() = default;

    [[nodiscard]] uint32_t GetOpCode() const { return m_opCode; }
    // Any number is stored, also one outside the codes above.
    void SetOpCode(uint32_t code) { m_opCode = code; }
    [[nodiscard]] uint32_t GetAbsVersion() const { return m_absVersion; }
    // Independent of the version text: setting one does not update the other, so a caller that
    // changes the version sets both.
    void SetAbsVersion(uint32_t version) { m_absVersion = version; }
    [[nodiscard]] const char* GetVersion() const { return m_version; }
    // Passes the member array without a capacity, unlike the call in QEL_ReadSecrets, which has
    // only a pointer and gives the size itself. The text members therefore need to stay arrays.
    void SetVersion(const char* text) { QEL_SetText(m_version, text); }
    [[nodiscard]] const char* GetUrl() const { return m_url; }
    void SetUrl(const char* text) { QEL_SetText(m_url, text); }
    // Further facts of the package an update check can bring (kept as read, nothing acts on them here).
    [[nodiscard]] const char* GetPlatformName() const { return m_platformName; }
    void SetPlatformName(const char* text) { QEL_SetText(m_platformName, text); }
    [[nodiscard]] const char* GetProductName() const { return m_productName; }
    void SetProductName(const char* text) { QEL_SetText(m_productName, text); }
    [[nodiscard]] uint32_t GetProductType() const { return m_productType; }
    void SetProductType(uint32_t type) { m_productType = type; }
    [[nodiscard]] const char* GetDate() const { return m_date; }
    void SetDate(const char* text) { QEL_SetText(m_date, text); }
    [[nodiscard]] const char* GetServerName() const { return m_serverName; }
    void SetServerName(const char* text) { QEL_SetText(m_serverName, text); }
    [[nodiscard]] uint16_t GetPortNumber() const { return m_portNumber; }
    // 16 bits hold the whole port range up to 65535; a wider number must be checked before the
    // call, as the conversion would wrap 65536 to 0.
    void SetPortNumber(uint16_t port) { m_portNumber = port; }
    [[nodiscard]] const char* GetReleaseNotesUrl() const { return m_releaseNotesUrl; }
    void SetReleaseNotesUrl(const char* text) { QEL_SetText(m_releaseNotesUrl, text); }
    [[nodiscard]] const char* GetSHA256() const { return m_sha256; }
    // Kept as text. A SHA-256 in hex is 64 digits, well within the array; comparing it with a
    // downloaded file is left to the caller.
    void SetSHA256(const char* text) { QEL_SetText(m_sha256, text); }
    [[nodiscard]] uint64_t GetFileSize() const { return m_fileSize; }
    // 64 bits, so a package of 4 GiB or more keeps its true size.
    void SetFileSize(uint64_t bytes) { m_fileSize = bytes; }
    [[nodiscard]] const char* GetLocalFileName() const { return m_localFileName; }
    void SetLocalFileName(const char* text) { QEL_SetText(m_localFileName, text); }
    [[nodiscard]] const char* GetRemoteFileName() const { return m_remoteFileName; }
    void SetRemoteFileName(const char* text) { QEL_SetText(m_remoteFileName, text); }
    [[nodiscard]] const char* GetRemoteDirectory() const { return m_remoteDirectory; }
    void SetRemoteDirectory(const char* text) { QEL_SetText(m_remoteDirectory, text); }
    [[nodiscard]] const char* GetFtpServer() const { return m_ftpServer; }
    void SetFtpServer(const char* text) { QEL_SetText(m_ftpServer, text); }
    [[nodiscard]] const char* GetFtpUser() const { return m_ftpUser; }
    void SetFtpUser(const char* text) { QEL_SetText(m_ftpUser, text); }
    // A secret: never logged or written out by this record.
    [[nodiscard]] const char* GetFtpPassword() const { return m_ftpPassword; }
    void SetFtpPassword(const char* text) { QEL_SetText(m_ftpPassword, text); }
    [[nodiscard]] uint32_t GetRefId() const { return m_refId; }
    void SetRefId(uint32_t id) { m_refId = id; }

    [[nodiscard]] uint32_t GetPackageType() const { return m_packageType; }
    void SetPackageType(uint32_t type) { m_packageType = type; }
    // 0 "Update", 1 "Setup", any other "INV".
    [[nodiscard]] const char* GetPackageTypeName() const {
        // These are string literals, so unlike the other texts the result stays valid after the
        // record is gone.
        return m_packageType == 0 ? "Update" : m_packageType == 1 ? "Setup" : "INV";
    }

private:
    uint32_t m_opCode = QEL_UPDATE_NOT_CHECKED;
    uint32_t m_absVersion = 0;
    // A record whose package type was never set is therefore named "Update".
    uint32_t m_packageType = 0;
    // Zero-filled like the other texts, so a getter called before its setter gives an empty
    // string, never null.
    char m_version[260] = {};
    char m_url[260] = {};
    char m_platformName[260] = {};
    char m_productName[260] = {};
    uint32_t m_productType = 0;
    char m_date[260] = {};
    char m_serverName[260] = {};
    uint16_t m_portNumber = 0;
    char m_releaseNotesUrl[260] = {};
    char m_sha256[260] = {};
    uint64_t m_fileSize = 0;
    // The two file names and the directory get 4096 bytes each, terminator included, where the
    // other texts have 260.
    char m_localFileName[4096] = {};
    char m_remoteFileName[4096] = {};
    char m_remoteDirectory[4096] = {};
    char m_ftpServer[260] = {};
    char m_ftpUser[260] = {};
    char m_ftpPassword[260] = {};
    uint32_t m_refId = 0;
};
