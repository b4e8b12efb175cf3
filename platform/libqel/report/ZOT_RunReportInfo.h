// ZOT_RunReportInfo: the header that classification and disk space reports share (identity, times, totals,
// status).
#pragma once

#include "libqel/report/QEL_ReportHeader.h"

#include <cstdint>
#include <cstring>

// A plain value record: copies are independent (every text is an array). The common header fields
// are QEL_ReportHeader's.
class ZOT_RunReportInfo : public QEL_ReportHeader {
public:
    ZOT_RunReportInfo() = default;
    ~ZOT_RunReportInfo() override = default;
    ZOT_RunReportInfo(const ZOT_RunReportInfo&) = default;
    ZOT_RunReportInfo& operator=(const ZOT_RunReportInfo&) = default;

    // Frees the object itself, so it must have been created with new and must not be touched after
    // the call.
    void Destroy() override { delete this; }

    // m_absTime is inherited from the common header, which is why it is not among the fields
    // below.
    [[nodiscard]] uint64_t GetAbsTime() const { return m_absTime; }
    [[nodiscard]] uint32_t GetProcessedDirs() const { return m_processedDirs; }
    void SetProcessedDirs(uint32_t value) { m_processedDirs = value; }
    [[nodiscard]] uint32_t GetProcessedFiles() const { return m_processedFiles; }
    void SetProcessedFiles(uint32_t value) { m_processedFiles = value; }
    [[nodiscard]] uint64_t GetProcessedSpace() const { return m_processedSpace; }
    void SetProcessedSpace(uint64_t value) { m_processedSpace = value; }
    [[nodiscard]] uint32_t GetExcludedFiles() const { return m_excludedFiles; }
    void SetExcludedFiles(uint32_t value) { m_excludedFiles = value; }
    [[nodiscard]] uint64_t GetExcludedSpace() const { return m_excludedSpace; }
    void SetExcludedSpace(uint64_t value) { m_excludedSpace = value; }
    [[nodiscard]] uint32_t GetReportLevels() const { return m_reportLevels; }
    void SetReportLevels(uint32_t value) { m_reportLevels = value; }

private:
    // A new record starts with every counter at 0. The two space totals are 64-bit because a
    // 32-bit byte count would wrap just past 4,294,967,295 bytes, about 4 GB, while the directory
    // and file counts are 32-bit and reach the same number of items. A field added here needs a
    // default too, since the default constructor sets nothing else.
    uint32_t m_processedDirs = 0;
    uint32_t m_processedFiles = 0;
    uint64_t m_processedSpace = 0;
    uint32_t m_excludedFiles = 0;
    uint64_t m_excludedSpace = 0;
    uint32_t m_reportLevels = 0;
};
