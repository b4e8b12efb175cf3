// QEL_ExportCsv: the report as a CSV table (RFC 4180) that spreadsheets open as it is — a header row
// and one row per result; the summary is a two-column table of captions and values.
#pragma once

#include "libqel/export/QEL_ReportWriter.h"

#include <string>
#include <string_view>

// Lines end with CR LF. A field that holds the delimiter, a quote, CR or LF is quoted with its quotes
// doubled; every other byte is kept (names keep 0x01 and bytes that are not UTF-8). A text that a
// spreadsheet would run as a formula (it starts with =, +, -, @, TAB or CR) gets a single quote in
// front. Numbers are plain digits, dates "<date> HH:MM:SS" in the user's date order.
class QEL_ExportCsv : public QEL_ReportWriter {
public:
    int Begin(const QEL_ExportContext& context, uint32_t* error) override;
    int WriteRow(const QEL_ExportRow& row, uint32_t* error) override;
    int End(uint32_t* error) override;

    // Appends one text field.
    static void AppendField(std::string& out, std::string_view text, char delimiter);

private:
    const QEL_ExportContext* m_context = nullptr;
};
