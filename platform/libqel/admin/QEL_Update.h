// QEL_Update: what an update check found: one product package, or the answer "no update".
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

// Operation codes of a finished check.
enum : uint32_t {
    QEL_UPDATE_NONE = 0, // nothing newer
    QEL_UPDATE_CHECK_FAILED = 1,
    QEL_UPDATE_NOT_CHECKED = 2,
    QEL_UPDATE_AVAILABLE = 3, // codes 3-5 offer the update to the user
    QEL_UPDATE_RECOMMENDED = 4,
    QEL_UPDATE_REQUIRED = 5,
};

class QEL_Update : public ZOT_Object {
public:
    QEL_Update() = default;

    [[nodiscard]] uint32_t GetOpCode() const { return m_opCode; }
    void SetOpCode(uint32_t code) { m_opCode = code; }
    [[nodiscard]] uint32_t GetAbsVersion() const { return m_absVersion; }
    void SetAbsVersion(uint32_t version) { m_absVersion = version; }
    [[nodiscard]] const char* GetVersion() const { return m_version; }
    void SetVersion(const char* text) { QEL_SetText(m_version, text); }
    [[nodiscard]] const char* GetUrl() const { return m_url; }
    void SetUrl(const char* text) { QEL_SetText(m_url, text); }
    [[nodiscard]] uint32_t GetPackageType() const { return m_packageType; }
    void SetPackageType(uint32_t type) { m_packageType = type; }
    // 0 "Update", 1 "Setup", any other "INV".
    [[nodiscard]] const char* GetPackageTypeName() const {
        return m_packageType == 0 ? "Update" : m_packageType == 1 ? "Setup" : "INV";
    }

private:
    uint32_t m_opCode = QEL_UPDATE_NOT_CHECKED;
    uint32_t m_absVersion = 0;
    uint32_t m_packageType = 0;
    char m_version[260] = {};
    char m_url[260] = {};
};
