// QEL_ExportExcel: the report as an Excel workbook (libxlsxwriter) — a "Summary" sheet with the
// facts and summary fields, and a "Results" sheet with one row per result: sizes as numbers, times
// as date cells, a frozen header row with an autofilter.
#pragma once

#include "libqel/export/QEL_ReportWriter.h"

#include <memory>
#include <string>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// The workbook is written in libxlsxwriter's constant-memory mode (each row goes to a temporary file
// as it is written), so memory stays flat with a million rows. A sheet holds at most 1,048,575
// result rows under its header; more go on "Results 2", "Results 3" ... Texts are made valid for
// the workbook's XML: bytes that are not UTF-8 and control characters other than TAB and LF become
// U+FFFD. The finished file is copied over the target beside it and renamed, like every export.
class QEL_ExportExcel : public QEL_ReportWriter {
public:
    static constexpr uint32_t MAX_SHEET_ROWS = 1048575;
    static constexpr size_t ROW_BUFFER_SIZE = 64 * 1024;

    QEL_ExportExcel() = default;
    ~QEL_ExportExcel() override;

    [[nodiscard]] int UsesSink() const override { return 0; }
    int Begin(const QEL_ExportContext& context, uint32_t* error) override;
    int WriteRow(const QEL_ExportRow& row, uint32_t* error) override;
    int End(uint32_t* error) override;

    // Appends text made valid for a cell (see the class comment).
    static void Sanitize(std::string& out, std::string_view text);
    // The cell value of a local time (QEL_ExportClock::LocalSeconds): Excel's serial date-time, the
    // same double as the library's date conversion gives. 0 for a time before 1900 or after 9999,
    // which a workbook cannot show.
    static int DateSerial(int64_t localSeconds, double* serial);

private:
    int AddResultSheet();
    int BufferSheet(lxw_worksheet* previous, lxw_worksheet* sheet);
    void WriteText(uint32_t row, uint32_t column, std::string_view text, lxw_format* format);

    const QEL_ExportContext* m_context = nullptr;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_bold = nullptr;
    lxw_format* m_header = nullptr;
    lxw_format* m_number = nullptr;
    lxw_format* m_date = nullptr;
    uint32_t m_sheetCount = 0;
    uint32_t m_sheetRow = 0;
    std::string m_tempPath;
    std::string m_text;
    std::unique_ptr<char[]> m_rowBuffer; // stdio buffer of the results sheet being filled
};
