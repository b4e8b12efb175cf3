// ZOT_SearchReportInfo: header of a search report — identity, origin, times, totals and status. Also
// the element of the report index and of every report list sent to clients.
#pragma once

#include "libqel/report/QEL_ReportHeader.h"

#include <atomic>
#include <cstdint>

class ZOT_ConfigObj;
class ZOT_SearchReport;

// A plain value record: every text is a fixed array, so copies (construction, assignment, Clone) are
// independent. Text setters copy bounded by the array and always terminate; null empties the text.
// Times: absolute, start and stop time are 100-ns units since 1601-01-01 (ZOT_Clock); the process time
// is in milliseconds (what ZOT_FormatTime takes). Not thread-safe.
class ZOT_SearchReportInfo : public QEL_ReportHeader {
public:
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

    // 1 when the record carries this key: date, time (to the second), host, label and input signature,
    // byte for byte (null as empty). Runs of one command stored within one second share it.
    [[nodiscard]] int HasReportKey(const char* date, const char* time, const char* hostName,
                                   const char* label, const char* signature) const;
    // 1 when other is this very report: the same key, result count and result space, and the same start
    // and stop times (100-ns units) where both records carry them (a database listing does not).
    [[nodiscard]] int IsSameReport(const ZOT_SearchReportInfo* other) const;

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

    // The result totals may be read by pollers while one writer adds results (single words).
    [[nodiscard]] uint32_t GetResultDirs() const { return LoadWord(m_resultDirs); }
    void SetResultDirs(uint32_t value) { StoreWord(m_resultDirs, value); }
    [[nodiscard]] uint32_t GetResultFiles() const { return LoadWord(m_resultFiles); }
    void SetResultFiles(uint32_t value) { StoreWord(m_resultFiles, value); }
    [[nodiscard]] uint32_t GetResultCount() const { return LoadWord(m_resultCount); }
    void SetResultCount(uint32_t value) { StoreWord(m_resultCount, value); }
    [[nodiscard]] uint64_t GetResultSpace() const { return LoadWord(m_resultSpace); }
    void SetResultSpace(uint64_t value) { StoreWord(m_resultSpace, value); }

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

    uint32_t m_resultDirs = 0;
    uint32_t m_resultFiles = 0;
    uint32_t m_resultCount = 0;
    uint64_t m_resultSpace = 0;
};
