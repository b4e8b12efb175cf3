// QEL_ExportPdf: PDF report writer.
#include "libqel/export/QEL_ExportPdf.h"

#include "libkor/pdf/ZOT_PdfTable.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/export/QEL_ExportRows.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Lines a long name may take in its cell before it is shortened.
constexpr uint32_t kNameLines = 8;
// A fact (the folders searched above all) wraps onto up to half a page; past that its cell ends in "…".
constexpr uint32_t kFactLines = 32;

// Column widths in points (0: the name, which takes the rest of the line).
uint32_t ColumnWidth(uint32_t column) {
    switch (column) {
    case QEL_COLUMN_SIZE:
        return 66;
    case QEL_COLUMN_TYPE:
        return 50;
    case QEL_COLUMN_MODIFIED:
    case QEL_COLUMN_CREATED:
    case QEL_COLUMN_ACCESSED:
        return 92;
    case QEL_COLUMN_OWNER:
        return 60;
    case QEL_COLUMN_ATTRIBUTES:
        return 40;
    case QEL_COLUMN_RULE:
        return 36;
    case QEL_COLUMN_RULE_DATA:
        return 66;
    default:
        return 0;
    }
}

} // namespace

QEL_ExportPdf::QEL_ExportPdf() = default;

QEL_ExportPdf::~QEL_ExportPdf() {
    m_table.reset(); // the table draws on the document: it goes first
}

int QEL_ExportPdf::AddFieldTable(const char* title,
                                 const std::vector<std::pair<std::string, std::string>>& fields) {
    if (fields.empty()) return 1;
    ZOT_PdfTable table(&m_document, title, 1);
    if (!table.OpenHeader(0) || !table.AddColumn(160, "Field") || !table.AddColumn(0, "Value") ||
        !table.SetColumnWrap(1, kFactLines) || !table.CloseHeader())
        return 0;
    for (const auto& [name, value] : fields) {
        if (!table.OpenRow() || !table.AddDataText(name.c_str()) || !table.AddDataText(value.c_str()) ||
            !table.CloseRow())
            return 0;
    }
    return table.Close();
}

int QEL_ExportPdf::Begin(const QEL_ExportContext& context, uint32_t* error) {
    m_context = &context;
    const uint32_t layout = context.columnCount > 3 ? ZOT_PDF_A4_LANDSCAPE : ZOT_PDF_A4_PORTRAIT;
    // The spool goes beside the target: the file system that must hold the report anyway.
    const size_t slash = context.path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : context.path.substr(0, slash);
    auto fail = [&]() { return Fail(error); };
    if (!m_document.Init(layout, context.title.c_str(), context.settings->productName.c_str(),
                         "File Search, File Search Report", "DejaVu Sans", "DejaVu Sans") ||
        !m_document.SetStreaming(folder.c_str()))
        return fail();
    // Texts before the first page: pages are decorated as they are sealed.
    m_document.SetHeaderLeft(context.title.c_str());
    m_document.SetHeaderRight(context.generated.c_str());
    m_document.SetFooterLeft(context.settings->productName.c_str());
    if (!m_document.AddPage()) return fail();
    if (!AddFieldTable("Report", context.facts) || !AddFieldTable("Summary", context.summary)) return fail();
    if (context.columnCount == 0) return 1;
    // A column that is empty in every row gives its width to the name: one look over the rows first.
    std::vector<bool> used(context.columnCount, false);
    {
        QEL_ExportRows rows(context.report, context.settings->filterActive, context.settings->maxResults);
        QEL_ExportRow row;
        std::string text;
        uint32_t open = context.columnCount;
        while (open > 0 && rows.Next(&row)) {
            for (uint32_t i = 0; i < context.columnCount; ++i) {
                if (used[i]) continue;
                CellText(context.columns[i], row, &text);
                if (!text.empty()) {
                    used[i] = true;
                    --open;
                }
            }
        }
    }
    m_shown.clear();
    for (uint32_t i = 0; i < context.columnCount; ++i)
        if (used[i] || context.columns[i] == QEL_COLUMN_NAME) m_shown.push_back(context.columns[i]);
    m_table = std::make_unique<ZOT_PdfTable>(&m_document, "Search Results", 1);
    int ok = m_table->OpenHeader(0);
    for (uint32_t i = 0; ok && i < m_shown.size(); ++i) {
        ok = m_table->AddColumn(ColumnWidth(m_shown[i]), QEL_GetExportColumnCaption(m_shown[i]));
        // A long name wraps at its folders rather than losing its end.
        if (ok && m_shown[i] == QEL_COLUMN_NAME) ok = m_table->SetColumnWrap(i, kNameLines);
    }
    if (!ok || !m_table->CloseHeader()) return fail();
    return 1;
}

void QEL_ExportPdf::CellText(uint32_t column, const QEL_ExportRow& row, std::string* text) const {
    const QEL_ExportContext& context = *m_context;
    const tagZOT_FILE_FIND_RESULT* record = row.record;
    switch (column) {
    case QEL_COLUMN_NAME:
        text->assign(row.shownName);
        break;
    case QEL_COLUMN_SIZE: {
        char number[64];
        ZOT_FormatCount(record->size, number, sizeof(number));
        text->assign(number);
        break;
    }
    case QEL_COLUMN_TYPE:
        text->assign(row.typeText);
        break;
    case QEL_COLUMN_MODIFIED:
        text->assign(context.clock->Text(0, record->fileDate.lastWriteTime));
        break;
    case QEL_COLUMN_CREATED:
        text->assign(context.clock->Text(1, record->fileDate.creationTime));
        break;
    case QEL_COLUMN_ACCESSED:
        text->assign(context.clock->Text(2, record->fileDate.lastAccessTime));
        break;
    case QEL_COLUMN_OWNER:
        text->assign(row.owner);
        break;
    case QEL_COLUMN_ATTRIBUTES:
        text->assign(row.attributes);
        break;
    case QEL_COLUMN_RULE:
        text->assign(row.ruleName);
        break;
    case QEL_COLUMN_RULE_DATA:
        text->assign(row.ruleData);
        break;
    default:
        text->clear();
        break;
    }
}

int QEL_ExportPdf::WriteRow(const QEL_ExportRow& row, uint32_t* error) {
    int ok = m_table->OpenRow();
    std::string text;
    for (uint32_t i = 0; ok && i < m_shown.size(); ++i) {
        CellText(m_shown[i], row, &text);
        ok = m_table->AddDataText(text.c_str());
    }
    if (!ok || !m_table->CloseRow()) return Fail(error);
    return 1;
}

int QEL_ExportPdf::End(uint32_t* error) {
    if (m_table && !m_table->Close()) return Fail(error);
    m_table.reset();
    if (!m_document.Save(m_context->path.c_str())) return Fail(error);
    return 1;
}

int QEL_ExportPdf::Fail(uint32_t* error) const {
    // A file that could not be written (the target, the page spool) says why in the system's words;
    // anything else is the library's.
    const int reason = m_document.GetErrno();
    if (error) *error = reason ? static_cast<uint32_t>(reason) : QEL_EXPORT_ERR_LIBRARY;
    return 0;
}
