// ZOT_SearchReportInfo: header of a search report — identity, origin, times, totals and status. Also
// the element of the report index and of every report list sent to clients.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <atomic>
#include <cstdint>

class ZOT_ConfigObj;
class ZOT_SearchReport;

// A plain value record: every text is a fixed array, so copies (construction, assignment, Clone) are
// independent. Text setters copy bounded by the array and always terminate; null empties the text.
// Times: absolute, start and stop time are 100-ns units since 1601-01-01 (ZOT_Clock); the process time
// is in milliseconds (what ZOT_FormatTime takes). Not thread-safe.
class ZOT_SearchReportInfo : public ZOT_Object {
public:
    static constexpr uint32_t TEXT_SIZE = 260;
    static constexpr uint32_t SHORT_TEXT_SIZE = 64;

    ZOT_SearchReportInfo() = default;
    ~ZOT_SearchReportInfo() override = default;
    ZOT_SearchReportInfo(const ZOT_SearchReportInfo&) = default;
    ZOT_SearchReportInfo& operator=(const ZOT_SearchReportInfo&) = default;

    // A new copy owned by the caller; null when memory runs out.
    [[nodiscard]] ZOT_SearchReportInfo* Clone() const;

    // Every field as a text field of object (names as the accessors without Get/Set).
    int Serialize(ZOT_ConfigObj* object) const;
    // Reads what Serialize wrote; absent fields keep their values. 0 (logged) when a field is malformed.
    int Deserialize(const ZOT_ConfigObj* object);

    // Copies the header of a report into this record, except the report id, the command id and the
    // file name (the store sets those). 0 for a null report.
    int SetReportData(const ZOT_SearchReport* report);
    // Copies every header field of another record (used by reports for their own header).
    void SetInfo(const ZOT_SearchReportInfo& other) { *this = other; }

    // 1 when both searches covered the same data: the same host, command name and input signature,
    // the signature not empty.
    [[nodiscard]] int IsSameDataProcessed(const ZOT_SearchReportInfo* other) const;

    // "<prefix><n> Result(s), <size>" ("No Results" when there is none); prefix may be null. Bounded
    // by capacity. 1 when it fitted, 0 when it was cut or the buffer is missing.
    int BuildStatusString(const char* prefix, char* buffer, uint32_t capacity) const;

    // The absolute time of the date and time texts (local time), or 0 when the date does not read. The
    // date may be year first (YYYY-MM-DD) or year last (DD-MM-YYYY, MM-DD-YYYY, any one-character
    // separators); when day and month could be swapped, the reading that agrees with the start time's
    // date wins, else day first. A missing or unreadable time counts as midnight.
    [[nodiscard]] uint64_t CalcAbsTime() const;
    // The stored absolute time; computed with CalcAbsTime and stored when it is 0.
    uint64_t GetAbsTime() {
        if (m_absTime == 0) m_absTime = CalcAbsTime();
        return m_absTime;
    }
    void SetAbsTime(uint64_t value) { m_absTime = value; }

    [[nodiscard]] int IsGlobalIdSet() const { return m_globalId[0] != 0; }

    [[nodiscard]] uint32_t GetReportId() const { return m_reportId; }
    void SetReportId(uint32_t value) { m_reportId = value; }
    [[nodiscard]] uint32_t GetCommandId() const { return m_commandId; }
    void SetCommandId(uint32_t value) { m_commandId = value; }
    [[nodiscard]] uint32_t GetReportStatus() const { return m_reportStatus; }
    void SetReportStatus(uint32_t value) { m_reportStatus = value; }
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
    // The result totals may be read by pollers while one writer adds results (single words).
    [[nodiscard]] uint32_t GetResultDirs() const { return LoadWord(m_resultDirs); }
    void SetResultDirs(uint32_t value) { StoreWord(m_resultDirs, value); }
    [[nodiscard]] uint32_t GetResultFiles() const { return LoadWord(m_resultFiles); }
    void SetResultFiles(uint32_t value) { StoreWord(m_resultFiles, value); }
    [[nodiscard]] uint32_t GetResultCount() const { return LoadWord(m_resultCount); }
    void SetResultCount(uint32_t value) { StoreWord(m_resultCount, value); }
    [[nodiscard]] uint64_t GetResultSpace() const { return LoadWord(m_resultSpace); }
    void SetResultSpace(uint64_t value) { StoreWord(m_resultSpace, value); }
    [[nodiscard]] uint32_t GetExcludedDirs() const { return m_excludedDirs; }
    void SetExcludedDirs(uint32_t value) { m_excludedDirs = value; }

    // The field list shared by Serialize, Deserialize and the tests.
    template <class V, class Self> static void VisitFields(V& v, Self& self) {
        v.Field("ReportId", self.m_reportId);
        v.Field("CommandId", self.m_commandId);
        v.Field("ReportStatus", self.m_reportStatus);
        v.Field("AbsTime", self.m_absTime);
        v.Field("StartTime", self.m_startTime);
        v.Field("StopTime", self.m_stopTime);
        v.Field("ProcessTime", self.m_processTime);
        v.Field("FilesPerSec", self.m_filesPerSec);
        v.Field("ErrorCount", self.m_errorCount);
        v.Field("ProcessStatus", self.m_processStatus);
        v.Field("StatusString", self.m_statusString);
        v.Field("FileName", self.m_fileName);
        v.Field("Date", self.m_date);
        v.Field("Time", self.m_time);
        v.Field("GlobalId", self.m_globalId);
        v.Field("HostName", self.m_hostName);
        v.Field("UserName", self.m_userName);
        v.Field("ReportTitle", self.m_reportTitle);
        v.Field("CommandName", self.m_commandName);
        v.Field("Label", self.m_label);
        v.Field("InputSignature", self.m_inputSignature);
        v.Field("InputDescription", self.m_inputDescription);
        v.Field("TotalDirs", self.m_totalDirs);
        v.Field("TotalFiles", self.m_totalFiles);
        v.Field("TotalSpace", self.m_totalSpace);
        v.Field("ResultDirs", self.m_resultDirs);
        v.Field("ResultFiles", self.m_resultFiles);
        v.Field("ResultCount", self.m_resultCount);
        v.Field("ResultSpace", self.m_resultSpace);
        v.Field("ExcludedDirs", self.m_excludedDirs);
    }

private:
    template <class T> static T LoadWord(const T& word) {
        return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_relaxed);
    }
    template <class T> static void StoreWord(T& word, T value) {
        std::atomic_ref<T>(word).store(value, std::memory_order_relaxed);
    }

    uint32_t m_reportId = 0;
    uint32_t m_commandId = 0;
    uint32_t m_reportStatus = 0;
    uint64_t m_absTime = 0;
    uint64_t m_startTime = 0;
    uint64_t m_stopTime = 0;
    uint64_t m_processTime = 0;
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
    uint32_t m_resultDirs = 0;
    uint32_t m_resultFiles = 0;
    uint32_t m_resultCount = 0;
    uint64_t m_resultSpace = 0;
    uint32_t m_excludedDirs = 0;
};
