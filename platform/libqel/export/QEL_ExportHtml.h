// QEL_ExportHtml: the report as one self-contained HTML page (its own style sheet and script, nothing
// fetched) — the facts, the summary fields and a results table that pages, sorts by any column and
// filters by name, readable with a million rows.
#pragma once

#include "libqel/export/QEL_ReportWriter.h"

#include <string>

// Every text from the report is escaped for HTML (ZOT_AppendHtml). The first STATIC_ROWS results are
// written as table rows, so the page shows them also where no script runs (mail readers). A report
// that may have more rows also carries every row as JSON data in blocks of CHUNK_ROWS (with "<", ">"
// and "&" escaped so no text can end its script element); the page script then renders one page of
// rows at a time from that data instead of building a million table rows.
class QEL_ExportHtml : public QEL_ReportWriter {
public:
    static constexpr uint32_t STATIC_ROWS = 1000;
    static constexpr uint32_t CHUNK_ROWS = 5000;

    int Begin(const QEL_ExportContext& context, uint32_t* error) override;
    int WriteRow(const QEL_ExportRow& row, uint32_t* error) override;
    int End(uint32_t* error) override;

private:
    void AppendDataRow(std::string& out, const QEL_ExportRow& row);
    void CloseTable(std::string& out);

    const QEL_ExportContext* m_context = nullptr;
    bool m_dataRows = false;  // rows also go out as JSON data
    bool m_tableOpen = false; // the static table body is still open
    uint32_t m_chunkRows = 0; // rows in the open data block
    std::string m_pending;    // data of the static rows, written once the table is closed
    std::string m_scratch;
};
