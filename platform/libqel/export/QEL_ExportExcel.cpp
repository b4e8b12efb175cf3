// QEL_ExportExcel: Excel workbook report writer.
#include "libqel/export/QEL_ExportExcel.h"

#include "libkor/files/ZOT_TempFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/export/QEL_ExportSink.h"
#include "libqel/export/QEL_ExportText.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

double ColumnWidth(uint32_t column) {
    switch (column) {
    case QEL_COLUMN_NAME:
        return 80;
    case QEL_COLUMN_SIZE:
        return 16;
    case QEL_COLUMN_MODIFIED:
    case QEL_COLUMN_CREATED:
    case QEL_COLUMN_ACCESSED:
        return 20;
    case QEL_COLUMN_OWNER:
        return 16;
    case QEL_COLUMN_RULE_DATA:
        return 24;
    default:
        return 11;
    }
}

// 1 and *value when text is a whole unsigned decimal number.
int ReadNumber(const std::string& text, double* value) {
    if (text.empty() || text.size() > 19) return 0;
    for (const char c : text)
        if (c < '0' || c > '9') return 0;
    *value = static_cast<double>(strtoull(text.c_str(), nullptr, 10));
    return 1;
}

} // namespace

QEL_ExportExcel::~QEL_ExportExcel() {
    if (m_workbook) {
        workbook_close(m_workbook); // an export that failed: the temporary file goes below
        m_workbook = nullptr;
    }
    if (!m_tempPath.empty()) unlink(m_tempPath.c_str());
}

void QEL_ExportExcel::Sanitize(std::string& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // Printable ASCII, most of every name, goes over in runs.
        const size_t run = i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) - 0x20u < 0x5Fu)
            ++i;
        out.append(text.data() + run, i - run);
        if (i == text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t' || c == '\n') {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c < 0x80) {
            out.append("\xEF\xBF\xBD");
            ++i;
        } else if (const size_t n = QEL_ExportText::Utf8SequenceLength(text, i); n > 0) {
            out.append(text.data() + i, n);
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
}

int QEL_ExportExcel::DateSerial(int64_t localSeconds, double* serial) {
    // Days since 1970-01-01 of 1900-01-01, 1900-03-01 and 9999-12-31.
    constexpr int64_t kFirstDay = -25567;
    constexpr int64_t kMarch1900 = -25508;
    constexpr int64_t kLastDay = 2932896;
    const int64_t day = localSeconds >= 0 ? localSeconds / 86400 : -((-localSeconds + 86399) / 86400);
    if (day < kFirstDay || day > kLastDay) return 0;
    // Serial 1 is 1900-01-01, and the calendar holds a 29 February 1900 that never was, so the days
    // from March 1900 on count one more. The fraction is the second of the day over 86400, summed the
    // way the library's own date conversion sums it, so the cell holds the same double.
    const int64_t serialDay = day - kFirstDay + (day >= kMarch1900 ? 2 : 1);
    *serial = static_cast<double>(serialDay) + static_cast<double>(localSeconds - day * 86400) / 86400.0;
    return 1;
}

void QEL_ExportExcel::WriteText(uint32_t row, uint32_t column, std::string_view text, lxw_format* format) {
    m_text.clear();
    Sanitize(m_text, text);
    worksheet_write_string(m_sheet, row, static_cast<lxw_col_t>(column), m_text.c_str(), format);
}

int QEL_ExportExcel::BufferSheet(lxw_worksheet* previous, lxw_worksheet* sheet) {
    // In constant-memory mode the library prints every row to the sheet's temporary file
    // (optimize_tmpfile) through stdio, whose buffer is one 4 KB file block: some hundred thousand
    // write calls for a million rows. A 64 KB buffer takes most of that system time away; larger
    // ones measured slower (the copy into the page cache no longer runs from a warm cache). Only the
    // sheet being filled has the buffer: a finished one is flushed here and read back unbuffered,
    // once, when the workbook closes.
    if (previous && previous->optimize_tmpfile &&
        setvbuf(previous->optimize_tmpfile, nullptr, _IONBF, 0) != 0)
        return 0;
    if (!sheet->optimize_tmpfile) return 1;
    if (!m_rowBuffer) m_rowBuffer = std::make_unique<char[]>(ROW_BUFFER_SIZE);
    return setvbuf(sheet->optimize_tmpfile, m_rowBuffer.get(), _IOFBF, ROW_BUFFER_SIZE) == 0;
}

int QEL_ExportExcel::AddResultSheet() {
    const QEL_ExportContext& context = *m_context;
    char name[32];
    if (++m_sheetCount == 1)
        snprintf(name, sizeof(name), "Results");
    else
        snprintf(name, sizeof(name), "Results %u", m_sheetCount);
    lxw_worksheet* previous = m_sheet;
    m_sheet = workbook_add_worksheet(m_workbook, name);
    if (!m_sheet) return 0;
    if (!BufferSheet(previous, m_sheet)) return 0;
    for (uint32_t i = 0; i < context.columnCount; ++i) {
        worksheet_set_column(m_sheet, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i),
                             ColumnWidth(context.columns[i]), nullptr);
        worksheet_write_string(m_sheet, 0, static_cast<lxw_col_t>(i),
                               QEL_GetExportColumnCaption(context.columns[i]), m_header);
    }
    worksheet_freeze_panes(m_sheet, 1, 0);
    m_sheetRow = 1;
    return 1;
}

int QEL_ExportExcel::Begin(const QEL_ExportContext& context, uint32_t* error) {
    m_context = &context;
    char temp[4096];
    uint32_t code = 0;
    char tempDir[4096];
    if (!ZOT_CreateTempFile("export-", ".xlsx", temp, sizeof(temp), &code) ||
        !ZOT_GetTempDir(tempDir, sizeof(tempDir), 1)) {
        if (error) *error = code ? code : EIO;
        return 0;
    }
    m_tempPath = temp;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tempDir;
    options.use_zip64 = LXW_TRUE;
    m_workbook = workbook_new_opt(temp, &options);
    if (!m_workbook) {
        ZOT_REPORT(5, "QEL_ExportExcel::Begin: cannot create Excel workbook file - %s", temp);
        if (error) *error = QEL_EXPORT_ERR_LIBRARY;
        return 0;
    }
    m_text.clear();
    Sanitize(m_text, context.title);
    const std::string title = m_text;
    lxw_doc_properties properties{};
    properties.title = const_cast<char*>(title.c_str());
    properties.subject = const_cast<char*>(title.c_str());
    properties.author = const_cast<char*>(context.settings->productName.c_str());
    properties.category = const_cast<char*>("File Search");
    properties.keywords = const_cast<char*>("File Search, File Search Report");
    workbook_set_properties(m_workbook, &properties);

    m_bold = workbook_add_format(m_workbook);
    format_set_bold(m_bold);
    format_set_font_size(m_bold, 12);
    format_set_font_color(m_bold, 0x204060);
    m_header = workbook_add_format(m_workbook);
    format_set_bold(m_header);
    format_set_bg_color(m_header, 0xE0E0E0);
    format_set_border(m_header, LXW_BORDER_THIN);
    m_number = workbook_add_format(m_workbook);
    format_set_num_format(m_number, "#,##0");
    m_date = workbook_add_format(m_workbook);
    format_set_num_format(m_date, "yyyy-mm-dd hh:mm:ss");
    format_set_align(m_date, LXW_ALIGN_LEFT);

    // The summary sheet is complete before the results begin (constant memory writes in order).
    m_sheet = workbook_add_worksheet(m_workbook, "Summary");
    if (!m_sheet) {
        if (error) *error = QEL_EXPORT_ERR_LIBRARY;
        return 0;
    }
    worksheet_set_column(m_sheet, 0, 0, 32, nullptr);
    worksheet_set_column(m_sheet, 1, 1, 60, nullptr);
    WriteText(0, 0, context.title, m_bold);
    WriteText(1, 0, context.generated, nullptr);
    uint32_t row = 3;
    worksheet_write_string(m_sheet, row, 0, "Field", m_header);
    worksheet_write_string(m_sheet, row, 1, "Value", m_header);
    ++row;
    for (const auto* list : {&context.facts, &context.summary}) {
        for (const auto& [name, value] : *list) {
            WriteText(row, 0, name, nullptr);
            double number = 0;
            if (ReadNumber(value, &number))
                worksheet_write_number(m_sheet, row, 1, number, m_number);
            else
                WriteText(row, 1, value, nullptr);
            ++row;
        }
    }
    if (context.columnCount > 0 && !AddResultSheet()) {
        if (error) *error = QEL_EXPORT_ERR_LIBRARY;
        return 0;
    }
    return 1;
}

int QEL_ExportExcel::WriteRow(const QEL_ExportRow& row, uint32_t* error) {
    const QEL_ExportContext& context = *m_context;
    if (m_sheetRow > MAX_SHEET_ROWS && !AddResultSheet()) {
        if (error) *error = QEL_EXPORT_ERR_LIBRARY;
        return 0;
    }
    const tagZOT_FILE_FIND_RESULT* record = row.record;
    const uint32_t r = m_sheetRow++;
    for (uint32_t i = 0; i < context.columnCount; ++i) {
        const auto column = static_cast<lxw_col_t>(i);
        uint64_t when = 0;
        switch (context.columns[i]) {
        case QEL_COLUMN_NAME:
            WriteText(r, i, row.shownName, nullptr);
            continue;
        case QEL_COLUMN_SIZE:
            worksheet_write_number(m_sheet, r, column, static_cast<double>(record->size), m_number);
            continue;
        case QEL_COLUMN_TYPE:
            worksheet_write_string(m_sheet, r, column, row.typeText.data(), nullptr);
            continue;
        case QEL_COLUMN_OWNER:
            WriteText(r, i, row.owner, nullptr);
            continue;
        case QEL_COLUMN_ATTRIBUTES:
            if (!row.attributes.empty()) WriteText(r, i, row.attributes, nullptr);
            continue;
        case QEL_COLUMN_RULE:
            if (!row.ruleName.empty()) WriteText(r, i, row.ruleName, nullptr);
            continue;
        case QEL_COLUMN_RULE_DATA:
            if (!row.ruleData.empty()) WriteText(r, i, row.ruleData, nullptr);
            continue;
        case QEL_COLUMN_MODIFIED:
            when = record->fileDate.lastWriteTime;
            break;
        case QEL_COLUMN_CREATED:
            when = record->fileDate.creationTime;
            break;
        case QEL_COLUMN_ACCESSED:
            when = record->fileDate.lastAccessTime;
            break;
        default:
            continue;
        }
        // The serial number with the date format is what a date cell is; worked out here by
        // arithmetic rather than through a split into fields and the library's calendar walk.
        // Excel's calendar starts in 1900; earlier or unknown times leave the cell empty.
        int64_t local = 0;
        double serial = 0;
        if (context.clock->LocalSeconds(when, &local) && DateSerial(local, &serial))
            worksheet_write_number(m_sheet, r, column, serial, m_date);
    }
    return 1;
}

int QEL_ExportExcel::End(uint32_t* error) {
    const QEL_ExportContext& context = *m_context;
    if (m_sheet && context.columnCount > 0)
        worksheet_autofilter(m_sheet, 0, 0, m_sheetRow > 1 ? m_sheetRow - 1 : 0,
                             static_cast<lxw_col_t>(context.columnCount - 1));
    const lxw_error result = workbook_close(m_workbook);
    m_workbook = nullptr;
    if (result != LXW_NO_ERROR) {
        ZOT_REPORT(5, "QEL_ExportExcel::End: cannot close Excel workbook file (ERR:%d)",
                   static_cast<int>(result));
        if (error) *error = QEL_EXPORT_ERR_LIBRARY;
        return 0;
    }
    return QEL_ExportSink::LandFile(m_tempPath.c_str(), context.path.c_str(), error);
}
