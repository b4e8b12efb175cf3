// ZOT_SqlReporter: the progress record of an operation on the report database (delete, export, import,
// backup, restore), with the configuration and the connected manager it works through.
#pragma once

#include "libkor/threads/ZOT_ProgressObj.h"
#include "libqel/base/QEL_Text.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SqlManager;

// Operation codes and their names (GetOperationName).
enum : uint32_t {
    ZOT_SQL_OP_DELETE = 1,
    ZOT_SQL_OP_EXPORT = 2,
    ZOT_SQL_OP_IMPORT = 3,
    ZOT_SQL_OP_BACKUP = 4,
    ZOT_SQL_OP_RESTORE = 5,
};

// The configurations, options and manager are borrowed. Pollers read progress, status and text from
// any thread (numbers are single words, the text is copied under a lock). Copies copy every field,
// so a copy names the same borrowed objects.
class ZOT_SqlReporter : public ZOT_ProgressObj {
public:
    static constexpr uint32_t TEXT_SIZE = 260;
    static constexpr uint32_t DATA_SIZE = 4096;

    ZOT_SqlReporter(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params,
                    ZOT_SqlManager* manager)
        : m_config(config), m_userConfig(userConfig), m_params(params), m_sqlManager(manager) {}
    ~ZOT_SqlReporter() override = default;
    // The progress interface forbids copies of its base; every field of ours is copied.
    ZOT_SqlReporter(const ZOT_SqlReporter& other) : ZOT_ProgressObj() { CopyFields(other); }
    ZOT_SqlReporter& operator=(const ZOT_SqlReporter& other) {
        if (this != &other) CopyFields(other);
        return *this;
    }

    void Destroy() override { delete this; }

    [[nodiscard]] static const char* GetOperationName(uint32_t operation) {
        switch (operation) {
        case ZOT_SQL_OP_DELETE:
            return "Delete";
        case ZOT_SQL_OP_EXPORT:
            return "Export";
        case ZOT_SQL_OP_IMPORT:
            return "Import";
        case ZOT_SQL_OP_BACKUP:
            return "Backup";
        case ZOT_SQL_OP_RESTORE:
            return "Restore";
        default:
            return "Operation";
        }
    }
    [[nodiscard]] const char* GetOperationName() const { return GetOperationName(m_operation); }

    uint32_t GetProgress() override { return m_progress.load(); }
    void SetProgress(uint32_t progress) override { m_progress.store(progress > 100 ? 100 : progress); }
    uint32_t GetProcessStatus() override { return m_processStatus.load(); }
    void SetProcessStatus(uint32_t status) override { m_processStatus.store(status); }
    // The object's own buffer: stable while nobody sets it; other threads use GetStatusString(buffer).
    const char* GetStatusString() override { return m_statusString; }
    // Cut to 259 bytes; null empties it.
    void SetStatusString(const char* text) override {
        std::lock_guard<std::mutex> guard(m_textLock);
        QEL_SetText(m_statusString, text);
    }
    void GetStatusString(char* buffer, uint32_t capacity) const {
        std::lock_guard<std::mutex> guard(m_textLock);
        QEL_SetText(buffer, capacity, m_statusString);
    }

    [[nodiscard]] QEL_Config* GetConfig() const { return m_config; }
    [[nodiscard]] QEL_ConfigUser* GetUserConfig() const { return m_userConfig; }
    [[nodiscard]] ZOT_ConfigObj* GetParams() const { return m_params; }
    [[nodiscard]] ZOT_SqlManager* GetSqlManager() const { return m_sqlManager; }
    [[nodiscard]] uint32_t GetOperation() const { return m_operation; }
    void SetOperation(uint32_t operation) { m_operation = operation; }
    // The operation's number (a report id, a count of rows) and its text (a file or table name).
    [[nodiscard]] uint64_t GetOperationValue() const { return m_value; }
    void SetOperationValue(uint64_t value) { m_value = value; }
    [[nodiscard]] const char* GetOperationText() const { return m_text; }
    void SetOperationText(const char* text) { QEL_SetText(m_text, text); }

private:
    void CopyFields(const ZOT_SqlReporter& other) {
        m_progress.store(other.m_progress.load());
        m_processStatus.store(other.m_processStatus.load());
        {
            std::scoped_lock guard(m_textLock, other.m_textLock);
            QEL_SetText(m_statusString, other.m_statusString);
        }
        m_config = other.m_config;
        m_userConfig = other.m_userConfig;
        m_params = other.m_params;
        m_sqlManager = other.m_sqlManager;
        m_operation = other.m_operation;
        m_value = other.m_value;
        memcpy(m_text, other.m_text, sizeof(m_text));
    }

    std::atomic<uint32_t> m_progress{0};
    std::atomic<uint32_t> m_processStatus{ZOT_STATUS_IDLE};
    mutable std::mutex m_textLock;
    char m_statusString[TEXT_SIZE] = {};
    QEL_Config* m_config = nullptr;
    QEL_ConfigUser* m_userConfig = nullptr;
    ZOT_ConfigObj* m_params = nullptr;
    ZOT_SqlManager* m_sqlManager = nullptr;
    uint32_t m_operation = 0;
    uint64_t m_value = 0;
    char m_text[DATA_SIZE] = {};
};
