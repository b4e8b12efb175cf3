// QEL_ReportExport: one export of a report in one format and mode, run in the caller's thread — the
// work behind ZOT_SearchReport::Export and the background ZOT_SearchReporter.
#pragma once

#include "libqel/export/QEL_ReportWriter.h"

#include <cstdint>
#include <memory>

class QEL_ConfigUser;
class ZOT_Event;
class ZOT_ProgressObj;
class ZOT_SearchReport;
class ZOT_StringList;

class QEL_ReportExport {
public:
    QEL_ReportExport(const ZOT_SearchReport* report, const QEL_ExportSettings& settings);
    QEL_ReportExport(const QEL_ReportExport&) = delete;
    QEL_ReportExport& operator=(const QEL_ReportExport&) = delete;

    // The settings a user's options give (date order, CSV delimiter, UTF-8 header, product name);
    // format, mode and the switches stay the caller's. Null options leave the defaults.
    static void ApplyUserOptions(const QEL_ConfigUser* userConfig, QEL_ExportSettings* settings);

    // Writes the file. A file is written beside path and renamed over it once complete, so a failed
    // or stopped export leaves any older file whole and no partial one. progress (optional) gets
    // 0-100; a signalled stop (optional) ends the export with QEL_EXPORT_ERR_CANCELED. 0 with *error:
    // QEL_EXPORT_ERR_*, ZOT_REPORT_ERR_*, ZOT_CFGFILE_ERR_* or an errno value.
    int Run(const char* path, ZOT_ProgressObj* progress, ZOT_Event* stop, uint32_t* error);
    // The same into a string list, one entry per line (the text formats only: HTML, text, CSV, XML,
    // JSON; others fail with QEL_EXPORT_ERR_TARGET).
    int Run(ZOT_StringList* lines, ZOT_ProgressObj* progress, ZOT_Event* stop, uint32_t* error);

    // Rows written by the last run.
    [[nodiscard]] uint32_t GetRowsWritten() const { return m_rows; }

    // The writer of a format; null for a format without one (native file, database, unknown).
    static std::unique_ptr<QEL_ReportWriter> CreateWriter(uint32_t format);

private:
    int RunWriter(const char* path, ZOT_StringList* lines, ZOT_ProgressObj* progress, ZOT_Event* stop,
                  uint32_t* error);
    int RunCompressed(const char* path, ZOT_ProgressObj* progress, ZOT_Event* stop, uint32_t* error);
    void FillContext(QEL_ExportContext* context) const;

    const ZOT_SearchReport* m_report;
    QEL_ExportSettings m_settings;
    uint32_t m_rows = 0;
};
