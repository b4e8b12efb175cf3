// QEL_ExportPdf: the report as a PDF document on the platform's PDF layer — a title page part with
// the facts and summary fields, then the results table, its header row repeated on every page.
#pragma once

#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libqel/export/QEL_ReportWriter.h"

#include <memory>
#include <string>
#include <vector>

class ZOT_PdfTable;

// Before the table starts, the rows are looked over once: a column that is empty in every row is left
// out and its width goes to the name, whose long paths wrap at their folders.
// The document streams: each finished page leaves memory for a private spool file beside the target,
// and the document is written at End (beside the target, then renamed), so the target appears only
// once the export is complete. The full report is laid out
// in landscape, the compact report and the summary in portrait. Texts the fonts cannot draw are
// replaced by the PDF layer.
class QEL_ExportPdf : public QEL_ReportWriter {
public:
    QEL_ExportPdf();
    ~QEL_ExportPdf() override;

    [[nodiscard]] int UsesSink() const override { return 0; }
    int Begin(const QEL_ExportContext& context, uint32_t* error) override;
    int WriteRow(const QEL_ExportRow& row, uint32_t* error) override;
    int End(uint32_t* error) override;

private:
    int AddFieldTable(const char* title, const std::vector<std::pair<std::string, std::string>>& fields);
    // 0, with *error the system's reason of a file that failed, else the library's failure.
    int Fail(uint32_t* error) const;
    // The text of one column of a row.
    void CellText(uint32_t column, const QEL_ExportRow& row, std::string* text) const;

    const QEL_ExportContext* m_context = nullptr;
    // The columns of the table: the mode's columns less those empty in every row (the name stays).
    std::vector<uint32_t> m_shown;
    ZOT_PdfDocument m_document;
    std::unique_ptr<ZOT_PdfTable> m_table;
};
