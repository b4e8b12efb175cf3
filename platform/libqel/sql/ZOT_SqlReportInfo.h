// ZOT_SqlReportInfo: one stored report as listed from the report database (header row).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

// Report types of the report database; this product stores and lists ZOT_SQL_REPORT_FILE_SEARCH.
enum : uint32_t {
    ZOT_SQL_REPORT_DUPLICATE_FILES = 201,
    ZOT_SQL_REPORT_DISK_SPACE = 202,
    ZOT_SQL_REPORT_CLASSIFICATION = 203,
    ZOT_SQL_REPORT_CHANGE_MONITOR = 204,
    ZOT_SQL_REPORT_FILE_SEARCH = 208,
};

// Plain record: copies copy every field. The totals are the files and bytes the report found (what
// a report list shows), not those it examined.
class ZOT_SqlReportInfo : public ZOT_Object {
public:
    ZOT_SqlReportInfo() = default;
    ZOT_SqlReportInfo(const ZOT_SqlReportInfo&) = default;
    ZOT_SqlReportInfo& operator=(const ZOT_SqlReportInfo&) = default;

    [[nodiscard]] uint32_t GetReportId() const { return m_reportId; }
    void SetReportId(uint32_t id) { m_reportId = id; }
    [[nodiscard]] uint32_t GetReportType() const { return m_reportType; }
    void SetReportType(uint32_t type) { m_reportType = type; }
    // The caption of the record's own type.
    [[nodiscard]] const char* GetTypeDescription() const { return GetTypeDescription(m_reportType); }
    [[nodiscard]] static const char* GetTypeDescription(uint32_t type) {
        switch (type) {
        case ZOT_SQL_REPORT_DUPLICATE_FILES:
            return "Duplicate Files";
        case ZOT_SQL_REPORT_DISK_SPACE:
            return "Disk Space Analysis";
        case ZOT_SQL_REPORT_CLASSIFICATION:
            return "File Classification";
        case ZOT_SQL_REPORT_CHANGE_MONITOR:
            return "Disk Change Monitor";
        case ZOT_SQL_REPORT_FILE_SEARCH:
            return "File Search";
        default:
            return "Invalid Report Type";
        }
    }
    [[nodiscard]] uint32_t GetReportStatus() const { return m_reportStatus; }
    void SetReportStatus(uint32_t status) { m_reportStatus = status; }
    tagZOT_DATE* GetDate() { return &m_date; }
    void SetDate(const tagZOT_DATE* date) {
        if (date) m_date = *date;
    }
    tagZOT_TIME* GetTime() { return &m_time; }
    void SetTime(const tagZOT_TIME* time) {
        if (time) m_time = *time;
    }
    // The date and time texts as the report wrote them (in its user's date format): what a list shows
    // beside the report files. The parsed date is empty when the text does not start with the year.
    [[nodiscard]] const char* GetDateText() const { return m_dateText; }
    void SetDateText(const char* text) { QEL_SetText(m_dateText, text); }
    [[nodiscard]] const char* GetTimeText() const { return m_timeText; }
    void SetTimeText(const char* text) { QEL_SetText(m_timeText, text); }
    [[nodiscard]] const char* GetHostName() const { return m_hostName; }
    void SetHostName(const char* text) { QEL_SetText(m_hostName, text); }
    [[nodiscard]] const char* GetUserName() const { return m_userName; }
    void SetUserName(const char* text) { QEL_SetText(m_userName, text); }
    [[nodiscard]] const char* GetReportTitle() const { return m_reportTitle; }
    void SetReportTitle(const char* text) { QEL_SetText(m_reportTitle, text); }
    [[nodiscard]] const char* GetCommandName() const { return m_commandName; }
    void SetCommandName(const char* text) { QEL_SetText(m_commandName, text); }
    [[nodiscard]] const char* GetLabel() const { return m_label; }
    void SetLabel(const char* text) { QEL_SetText(m_label, text); }
    [[nodiscard]] const char* GetInputSignature() const { return m_inputSignature; }
    void SetInputSignature(const char* text) { QEL_SetText(m_inputSignature, text); }
    [[nodiscard]] const char* GetInputDescription() const { return m_inputDescription; }
    void SetInputDescription(const char* text) { QEL_SetText(m_inputDescription, text); }
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    void SetTotalFiles(uint32_t files) { m_totalFiles = files; }
    // The results of every type (what the report files' list counts); the total files count file results.
    [[nodiscard]] uint32_t GetResultCount() const { return m_resultCount; }
    void SetResultCount(uint32_t count) { m_resultCount = count; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    void SetTotalSpace(uint64_t bytes) { m_totalSpace = bytes; }

private:
    uint32_t m_reportId = 0xFFFFFFFF;
    uint32_t m_reportType = ZOT_SQL_REPORT_FILE_SEARCH;
    uint32_t m_reportStatus = 0;
    tagZOT_DATE m_date = {};
    tagZOT_TIME m_time = {};
    char m_dateText[64] = {};
    char m_timeText[64] = {};
    char m_hostName[260] = {};
    char m_userName[260] = {};
    char m_reportTitle[260] = {};
    char m_commandName[260] = {};
    char m_label[260] = {};
    char m_inputSignature[260] = {};
    char m_inputDescription[260] = {};
    uint32_t m_totalFiles = 0;
    uint32_t m_resultCount = 0;
    uint64_t m_totalSpace = 0;
};
