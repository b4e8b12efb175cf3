// QEL_ExportJson: the report as one JSON object — title, mode, generator, the facts, the summary
// fields and an array with one object per result.
#pragma once

#include "libqel/export/QEL_ReportWriter.h"

#include <string>

// Texts go through ZOT_AppendJson, so the document is valid JSON whatever a name holds; a name or fact
// that is not UTF-8 (or holds a backslash) is written whole in the plain-text escape first
// (ZOT_AppendName), so it reads back as itself. Sizes are numbers, dates local with their offset from
// UTC, "YYYY-MM-DDTHH:MM:SS+hh:mm" (or null when unknown). The facts and summary fields are arrays of {"name", "value"} pairs, since
// their captions need not be unique.
//
//   {"title": "...", "mode": "report", "generated": "...",
//    "info": [{"name": "Command Name", "value": "..."}, ...],
//    "summary": [...],
//    "results": [
//     {"name": "/dir/file", "size": 123, "type": "File", "modified": "...", ...},
//     ...]}
class QEL_ExportJson : public QEL_ReportWriter {
public:
    int Begin(const QEL_ExportContext& context, uint32_t* error) override;
    int WriteRow(const QEL_ExportRow& row, uint32_t* error) override;
    int End(uint32_t* error) override;

private:
    const QEL_ExportContext* m_context = nullptr;
    uint32_t m_rows = 0;
    std::string m_name; // the row's name as written, kept between rows
};
