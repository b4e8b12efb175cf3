// ZOT_RunReportInfo: the header that classification and disk space reports share (identity, times, totals,
// status).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>
#include <cstring>

// A plain value record: copies are independent (every text is an array).
class ZOT_RunReportInfo : public ZOT_Object {
public:
    ZOT_RunReportInfo() = default;
    ~ZOT_RunReportInfo() override = default;
    ZOT_RunReportInfo(const ZOT_RunReportInfo&) = default;
    ZOT_RunReportInfo& operator=(const ZOT_RunReportInfo&) = default;

    void Destroy() override { delete this; }

    // 1 when the global id text is not empty.
    [[nodiscard]] int IsGlobalIdSet() const { return m_globalId[0] != 0; }

    [[nodiscard]] uint32_t GetReportId() const { return m_reportId; }
    void SetReportId(uint32_t value) { m_reportId = value; }
    [[nodiscard]] uint32_t GetCommandId() const { return m_commandId; }
    void SetCommandId(uint32_t value) { m_commandId = value; }
    [[nodiscard]] uint32_t GetReportStatus() const { return m_reportStatus; }
    void SetReportStatus(uint32_t value) { m_reportStatus = value; }
    [[nodiscard]] uint64_t GetAbsTime() const { return m_absTime; }
    void SetAbsTime(uint64_t value) { m_absTime = value; }
    [[nodiscard]] uint64_t GetStartTime() const { return m_startTime; }
    void SetStartTime(uint64_t value) { m_startTime = value; }
    [[nodiscard]] uint64_t GetStopTime() const { return m_stopTime; }
    void SetStopTime(uint64_t value) { m_stopTime = value; }
    [[nodiscard]] uint64_t GetProcessTime() const { return m_processTime; }
    void SetProcessTime(uint64_t value) { m_processTime = value; }
    [[nodiscard]] double GetFilesPerSec() const { return m_filesPerSec; }
    void SetFilesPerSec(double value) { m_filesPerSec = value; }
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
    [[nodiscard]] uint32_t GetProcessedDirs() const { return m_processedDirs; }
    void SetProcessedDirs(uint32_t value) { m_processedDirs = value; }
    [[nodiscard]] uint32_t GetProcessedFiles() const { return m_processedFiles; }
    void SetProcessedFiles(uint32_t value) { m_processedFiles = value; }
    [[nodiscard]] uint64_t GetProcessedSpace() const { return m_processedSpace; }
    void SetProcessedSpace(uint64_t value) { m_processedSpace = value; }
    [[nodiscard]] uint32_t GetExcludedDirs() const { return m_excludedDirs; }
    void SetExcludedDirs(uint32_t value) { m_excludedDirs = value; }
    [[nodiscard]] uint32_t GetExcludedFiles() const { return m_excludedFiles; }
    void SetExcludedFiles(uint32_t value) { m_excludedFiles = value; }
    [[nodiscard]] uint64_t GetExcludedSpace() const { return m_excludedSpace; }
    void SetExcludedSpace(uint64_t value) { m_excludedSpace = value; }
    [[nodiscard]] uint32_t GetReportLevels() const { return m_reportLevels; }
    void SetReportLevels(uint32_t value) { m_reportLevels = value; }
    [[nodiscard]] uint32_t GetErrorCount() const { return m_errorCount; }
    void SetErrorCount(uint32_t value) { m_errorCount = value; }
    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus; }
    void SetProcessStatus(uint32_t value) { m_processStatus = value; }
    [[nodiscard]] const char* GetStatusString() const { return m_statusString; }
    void SetStatusString(const char* text) { QEL_SetText(m_statusString, text); }

private:
    uint32_t m_reportId = 0;
    uint32_t m_commandId = 0;
    uint32_t m_reportStatus = 0;
    uint64_t m_absTime = 0;
    uint64_t m_startTime = 0;
    uint64_t m_stopTime = 0;
    uint64_t m_processTime = 0;
    double m_filesPerSec = 0.0;
    char m_fileName[260] = {};
    char m_date[64] = {};
    char m_time[64] = {};
    char m_globalId[64] = {};
    char m_hostName[260] = {};
    char m_userName[260] = {};
    char m_reportTitle[260] = {};
    char m_commandName[260] = {};
    char m_label[260] = {};
    char m_inputSignature[260] = {};
    char m_inputDescription[260] = {};
    uint32_t m_totalDirs = 0;
    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
    uint32_t m_processedDirs = 0;
    uint32_t m_processedFiles = 0;
    uint64_t m_processedSpace = 0;
    uint32_t m_excludedDirs = 0;
    uint32_t m_excludedFiles = 0;
    uint64_t m_excludedSpace = 0;
    uint32_t m_reportLevels = 0;
    uint32_t m_errorCount = 0;
    uint32_t m_processStatus = 0;
    char m_statusString[260] = {};
};
