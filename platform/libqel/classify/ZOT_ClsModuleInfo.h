// ZOT_ClsModuleInfo: description of one classification plug-in (name, version, file, mode, id).
#pragma once

#include "libqel/base/QEL_Text.h"

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

// Module modes: MANUAL modules define their classes in the plug-in file; the AUTO modes create one
// class per value found (extension, owner, date, ...).
enum : uint32_t {
    ZOT_CLS_MODULE_MANUAL = 0,
    ZOT_CLS_MODULE_AUTO_EXTENSION = 1,
    ZOT_CLS_MODULE_AUTO_USER = 2,
    ZOT_CLS_MODULE_AUTO_CDATE = 3,
    ZOT_CLS_MODULE_AUTO_MDATE = 4,
    ZOT_CLS_MODULE_AUTO_ADATE = 5,
    ZOT_CLS_MODULE_AUTO_CHOUR = 6,
    ZOT_CLS_MODULE_AUTO_MHOUR = 7,
    ZOT_CLS_MODULE_AUTO_AHOUR = 8,
    ZOT_CLS_MODULE_AUTO_GROUP = 9,
    ZOT_CLS_MODULE_AUTO_PROGRAM = 10,
    ZOT_CLS_MODULE_AUTO_DACL = 11,
    ZOT_CLS_MODULE_AUTO_TDIR = 12,
};

inline constexpr uint32_t ZOT_CLS_TEXT_SIZE = 260;

class ZOT_ClsModuleInfo : public ZOT_Object {
public:
    ZOT_ClsModuleInfo() = default;
    ~ZOT_ClsModuleInfo() override = default;
    // Plain value record: copies are independent (texts are arrays).
    ZOT_ClsModuleInfo(const ZOT_ClsModuleInfo&) = default;
    ZOT_ClsModuleInfo& operator=(const ZOT_ClsModuleInfo&) = default;

    void Destroy() override { delete this; }
    // 1 when the description names a module that can be loaded: a name, a file and a known mode.
    virtual int Validate();

    [[nodiscard]] uint32_t GetMatchCount() const { return m_matchCount; }
    void SetMatchCount(uint32_t count) { m_matchCount = count; }
    [[nodiscard]] const char* GetModuleName() const { return m_moduleName; }
    void SetModuleName(const char* text) { QEL_SetText(m_moduleName, text); }
    [[nodiscard]] const char* GetModuleVersion() const { return m_moduleVersion; }
    void SetModuleVersion(const char* text) { QEL_SetText(m_moduleVersion, text); }
    [[nodiscard]] const char* GetModuleDate() const { return m_moduleDate; }
    void SetModuleDate(const char* text) { QEL_SetText(m_moduleDate, text); }
    [[nodiscard]] const char* GetModuleTime() const { return m_moduleTime; }
    void SetModuleTime(const char* text) { QEL_SetText(m_moduleTime, text); }
    [[nodiscard]] const char* GetModuleStatus() const { return m_moduleStatus; }
    void SetModuleStatus(const char* text) { QEL_SetText(m_moduleStatus, text); }
    [[nodiscard]] const char* GetModuleAuthor() const { return m_moduleAuthor; }
    void SetModuleAuthor(const char* text) { QEL_SetText(m_moduleAuthor, text); }
    [[nodiscard]] const char* GetIconName() const { return m_iconName; }
    void SetIconName(const char* text) { QEL_SetText(m_iconName, text); }
    [[nodiscard]] const char* GetFileName() const { return m_fileName; }
    void SetFileName(const char* text) { QEL_SetText(m_fileName, text); }
    [[nodiscard]] int IsProtected() const { return m_protected; }
    void SetProtected(int flag) { m_protected = flag; }
    [[nodiscard]] uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { m_mode = mode; }
    [[nodiscard]] uint32_t GetModuleId() const { return m_moduleId; }
    void SetModuleId(uint32_t id) { m_moduleId = id; }

    // "MANUAL", "AUTO-EXTENSION", ... "AUTO-TDIR"; any other value gives "MANUAL".
    static const char* GetModeName(uint32_t mode);
    // The mode of a name (exact); 0xFFFFFFFF for an unknown name.
    static uint32_t GetModeByName(const char* name);
    // 1 for the modes whose generated classes go under one master group.
    [[nodiscard]] int IsMasterGroupRequired() const;

private:
    uint32_t m_matchCount = 0;
    char m_moduleName[ZOT_CLS_TEXT_SIZE] = {};
    char m_moduleVersion[ZOT_CLS_TEXT_SIZE] = {};
    char m_moduleDate[ZOT_CLS_TEXT_SIZE] = {};
    char m_moduleTime[ZOT_CLS_TEXT_SIZE] = {};
    char m_moduleStatus[ZOT_CLS_TEXT_SIZE] = {};
    char m_moduleAuthor[ZOT_CLS_TEXT_SIZE] = {};
    char m_iconName[ZOT_CLS_TEXT_SIZE] = {};
    char m_fileName[ZOT_CLS_TEXT_SIZE] = {};
    int m_protected = 0;
    uint32_t m_mode = ZOT_CLS_MODULE_MANUAL;
    uint32_t m_moduleId = 0;
};
