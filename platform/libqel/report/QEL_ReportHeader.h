// QEL_ReportHeader: the header fields that every kind of report carries (identity, origin, times,
// totals and status), shared by search reports and the classification and disk space reports.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

// A plain value record: every text is a fixed array, so copies are independent. Text setters copy
// bounded by the array and always terminate; null empties the text. Not thread-safe.
class QEL_ReportHeader : public ZOT_Object {
public:
    static constexpr uint32_t TEXT_SIZE = 260;
    static constexpr uint32_t SHORT_TEXT_SIZE = 64;

    QEL_ReportHeader() = default;
    ~QEL_ReportHeader() override = default;
    QEL_ReportHeader(const QEL_ReportHeader&) = default;
    QEL_ReportHeader& operator=(const QEL_ReportHeader&) = default;

    // 1 when the global id text is not empty.
    [[nodiscard]] int IsGlobalIdSet() const { return m_globalId[0] != 0; }

    [[nodiscard]] uint32_t GetReportId() const { return m_reportId; }
    void SetReportId(uint32_t value) { m_reportId = value; }
    [[nodiscard]] uint32_t GetCommandId() const { return m_commandId; }
    void SetCommandId(uint32_t value) { m_commandId = value; }
    [[nodiscard]] uint32_t GetReportStatus() const { return m_reportStatus; }
    void SetReportStatus(uint32_t value) { m_reportStatus = value; }
    void SetAbsTime(uint64_t value) { m_absTime = value; }
    [[nodiscard]] uint64_t GetStartTime() const { return m_startTime; }
    void SetStartTime(uint64_t value) { m_startTime = value; }
    [[nodiscard]] uint64_t GetStopTime() const { return m_stopTime; }
    void SetStopTime(uint64_t value) { m_stopTime = value; }
    [[nodiscard]] uint64_t GetProcessTime() const { return m_processTime; }
    void SetProcessTime(uint64_t value) { m_processTime = value; }
    [[nodiscard]] double GetFilesPerSec() const { return m_filesPerSec; }
    void SetFilesPerSec(double value) { m_filesPerSec = value; }
    [[nodiscard]] uint32_t GetErrorCount() const { return m_errorCount; }
    void SetErrorCount(uint32_t value) { m_errorCount = value; }
    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus; }
    void SetProcessStatus(uint32_t value) { m_processStatus = value; }
    [[nodiscard]] const char* GetStatusString() const { return m_statusString; }
    void SetStatusString(const char* text) { QEL_SetText(m_statusString, text); }
    [[nodiscard]] const char* GetFileName() const { return m_fileName; }
    void SetFileName(const char* text) { QEL_SetText(m_fileName, text); }
    [[nodiscard]] const char* GetDate() const { return m_date; }
    void SetDate(const char* text) { QEL_SetText(m_date, text); }
    [[nodiscard]] const char* GetTime() const { return m_time; }
    void SetTime(const char* text) { QEL_SetText(m_time, text); }
    [[nodiscard]] const char* GetGlobalId() const { return m_globalId; }
    void SetGlobalId(const char* text) { QEL_SetText(m_globalId, text); }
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
    [[nodiscard]] uint32_t GetTotalDirs() const { return m_totalDirs; }
    void SetTotalDirs(uint32_t value) { m_totalDirs = value; }
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    void SetTotalFiles(uint32_t value) { m_totalFiles = value; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    void SetTotalSpace(uint64_t value) { m_totalSpace = value; }
    [[nodiscard]] uint32_t GetExcludedDirs() const { return m_excludedDirs; }
    void SetExcludedDirs(uint32_t value) { m_excludedDirs = value; }

protected:
    uint32_t m_reportId = 0;
    uint32_t m_commandId = 0;
    uint32_t m_reportStatus = 0;
    uint64_t m_absTime = 0; // 100-ns units since 1601-01-01, as the start and stop times
    uint64_t m_startTime = 0;
    uint64_t m_stopTime = 0;
    uint64_t m_processTime = 0; // milliseconds
    double m_filesPerSec = 0.0;
    uint32_t m_errorCount = 0;
    uint32_t m_processStatus = 0;
    char m_statusString[TEXT_SIZE] = {};
    char m_fileName[TEXT_SIZE] = {};
    char m_date[SHORT_TEXT_SIZE] = {};
    char m_time[SHORT_TEXT_SIZE] = {};
    char m_globalId[SHORT_TEXT_SIZE] = {};
    char m_hostName[TEXT_SIZE] = {};
    char m_userName[TEXT_SIZE] = {};
    char m_reportTitle[TEXT_SIZE] = {};
    char m_commandName[TEXT_SIZE] = {};
    char m_label[TEXT_SIZE] = {};
    char m_inputSignature[TEXT_SIZE] = {};
    char m_inputDescription[TEXT_SIZE] = {};
    uint32_t m_totalDirs = 0;
    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
    uint32_t m_excludedDirs = 0;
};
