/*
 * Builds the summary report as a libxlsxwriter workbook, which reaches its target file only on
 * Close. Init has to come first: it creates the workbook, the formats and the summary sheet, and
 * without them AddReportIndex, AddReport and Close return 0. AddReport opens a sheet per report
 * and keeps the sheet, its name and its current row in members, because AddPieChart, the step for
 * a section, is passed no sheet. Column 0 stays a narrow margin, so tables start in column 1.
 * Sheets and formats belong to the workbook, and their pointers are good only while it lives.
 */
#include "libtrov/summary/ZOT_SearchReportSummaryExcel.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/admin/QEL_Product.h"
#include "libtrov/summary/ZOT_SummaryAmount.h"
#include "libtrov/summary/ZOT_SummaryPie.h"
#include "libtrov/summary/ZOT_SummarySection.h"
#include "libtrov/summary/ZOT_SummaryWorkbook.h"

#include <xlsxwriter.h>

#include <cinttypes>

namespace {

// Folds ASCII letters only, whatever the locale. That is enough for sheet names, whose base has
// been cut down to ASCII before.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A function pointer carries no default arguments, so calls through this name have to pass every
// parameter.
constexpr auto WriteText = &ZOT_SummaryWorkbook::WriteText;

} // namespace

ZOT_SearchReportSummaryExcel::ZOT_SearchReportSummaryExcel(QEL_Config* config,
                                                           ZOT_SearchConfigUser* userConfig,
                                                           ZOT_ConfigObj* params, ZOT_Event* stop)
    : ZOT_SearchReportSummary("ZOT_SearchReportSummaryExcel", config, userConfig, params, stop) {
    // Keeps the first sheet's name from being handed out again: a command named SUMMARY gets the
    // sheet "SUMMARY_1", since Excel takes names that differ only in case for the same name.
    m_sheetNames.insert("summary");
}

// After Close the workbook pointer is already null here, so the workbook is not freed twice.
ZOT_SearchReportSummaryExcel::~ZOT_SearchReportSummaryExcel() {
    Discard();
}

// Frees the workbook without writing anything.
void ZOT_SearchReportSummaryExcel::Discard() {
    ZOT_SummaryWorkbook::Discard(m_workbook, &m_temp);
    // libxlsxwriter frees sheets and formats along with their workbook, so each pointer to them
    // has to go too.
    m_workbook = nullptr;
    m_summarySheet = nullptr;
    m_reportSheet = nullptr;
    m_formats = ZOT_SummaryExcelFormats{};
}

int ZOT_SearchReportSummaryExcel::Init(const char* file, const char* title, uint32_t sectionMask,
                                       uint32_t historyDays) {
    SetSections(sectionMask, historyDays);
    // Releases a workbook left from an earlier Init before its pointer is overwritten.
    Discard();
    // A std::string must not be built from a null pointer, so a null file is kept as an empty
    // name.
    m_file = file ? file : "";
    m_workbook = ZOT_SummaryWorkbook::New(file, &m_temp);
    if (!m_workbook) {
        ZOT_REPORT(5, "ZOT_SearchReportSummaryExcel::DoExport: cannot create Excel workbook file - %s",
                   m_file.c_str());
        return 0;
    }
    ZOT_SummaryWorkbook::SetProperties(m_workbook, title, GetProductName(), "File Search",
                                       "File Search, File Search Report");
    // Nothing is on disk yet: freeing the workbook leaves no file behind.
    if (!m_formats.Init(m_workbook) || !AddWorksheet(title, "Summary", &m_summarySheet, &m_summaryRow)) {
        Discard();
        return 0;
    }
    // Widths are in characters. Columns 1 to 6 take the six cells of a row in AddReports.
    worksheet_set_column(m_summarySheet, 0, 0, 3, nullptr);
    worksheet_set_column(m_summarySheet, 1, 1, 40, nullptr);
    worksheet_set_column(m_summarySheet, 2, 2, 30, nullptr);
    worksheet_set_column(m_summarySheet, 3, 6, 20, nullptr);
    return 1;
}

int ZOT_SearchReportSummaryExcel::AddWorksheet(const char* title, const char* sheetName,
                                               lxw_worksheet** sheet, uint32_t* row) {
    // Log watchers know this step's message under an older exporter's name.
    return ZOT_SummaryWorkbook::Add(m_workbook, m_formats, title, sheetName, GetProductName(), 3,
                                    "ZOT_ClsExporterXls::AddWorksheet", sheet, row);
}

// Tries the plain base first, then numbers it until the lower-case form is free. "Large Files"
// asked for three times gives "Large Files", "Large Files_1" and "Large Files_2". With a base of
// at most 26 characters, suffixes up to "_9999" stay within Excel's limit of 31.
std::string ZOT_SearchReportSummaryExcel::BuildWorksheetName(const char* name) {
    std::string base = ZOT_SummarySheetNameBase(name);
    if (base.empty()) base = "Report";
    std::string result = base;
    // The number goes on the base, not on the last attempt, so suffixes do not pile up as "_1_2".
    for (uint32_t n = 1; m_sheetNames.count(Lower(result)); ++n)
        result = base + "_" + std::to_string(n);
    m_sheetNames.insert(Lower(result));
    return result;
}

// Callers read *row afterwards as the place where their next table starts.
int ZOT_SearchReportSummaryExcel::AddSummary(lxw_worksheet* sheet, const char* title,
                                             const ZOT_ConfigObj* object, uint32_t* row) {
    ZOT_SummaryWorkbook::AddSummary(sheet, m_formats, title, object, row);
    return 1;
}

// Goes through the list twice: first to find the entry that will be the last row, then to write. A
// null list leaves just the table head.
int ZOT_SearchReportSummaryExcel::AddReports(lxw_worksheet* sheet, const char* title,
                                             const ZOT_List<ZOT_SearchReportInfo*>* reports, uint32_t* row) {
    uint32_t r = *row;
    ZOT_SummaryWorkbook::AddTableHead(
        sheet, m_formats, r, title,
        {"Host Name", "Command Name", "Report Date", "Report Time", "File Count", "Disk Space"});
    // The list may end in null entries, so its tail is not a reliable last row. For A, null, B,
    // null this finds B, which then gets the closing row format.
    const ZOT_List<ZOT_SearchReportInfo*>::Item* lastItem = nullptr;
    for (auto* item = reports ? reports->GetHead() : nullptr; item; item = item->GetNext())
        if (item->GetData()) lastItem = item;
    // Counts rows written, not entries seen: a skipped null entry leaves no gap in the table.
    uint32_t i = 0;
    for (auto* item = reports ? reports->GetHead() : nullptr; item; item = item->GetNext()) {
        const ZOT_SearchReportInfo* info = item->GetData();
        if (!info) continue;
        lxw_format* format = item == lastItem ? m_formats.lastRowText : m_formats.rowText;
        ZOT_SummaryAmount totals(info->GetTotalFiles(), info->GetTotalSpace());
        const char* cells[] = {info->GetHostName(), info->GetCommandName(), info->GetDate(),
                               info->GetTime(),     totals.GetCount(),      totals.GetSpace()};
        // Cell 0 goes to column 1, past the margin. Data starts three rows below the start of the
        // table head.
        for (uint16_t c = 0; c < 6; ++c)
            WriteText(sheet, r + 3 + i, static_cast<uint16_t>(c + 1), cells[c], format);
        ++i;
    }
    return 1;
}

// The summary block has to be written first, since the report list starts at the row it leaves in
// m_summaryRow.
int ZOT_SearchReportSummaryExcel::AddReportIndex(const ZOT_List<ZOT_SearchReportInfo*>* reports) {
    if (!m_summarySheet) return 0;
    ZOT_ConfigObj summary("Summary");
    if (!BuildSummaryObject(reports, &summary) ||
        !AddSummary(m_summarySheet, SUMMARY_TITLE, &summary, &m_summaryRow))
        return 0;
    return AddReports(m_summarySheet, REPORTS_TITLE, reports, &m_summaryRow);
}

int ZOT_SearchReportSummaryExcel::AddReport(ZOT_SearchReport* report) {
    if (!report || !m_workbook) return 0;
    std::string title = ReportTitle(report);
    // Kept in a member because the pie charts refer to their cells by sheet name.
    m_reportSheetName = BuildWorksheetName(report->GetCommandName());
    if (!AddWorksheet(title.c_str(), m_reportSheetName.c_str(), &m_reportSheet, &m_reportRow)) return 0;
    worksheet_set_column(m_reportSheet, 0, 0, 3, nullptr);
    worksheet_set_column(m_reportSheet, 1, 1, 40, nullptr);
    worksheet_set_column(m_reportSheet, 2, 4, 30, nullptr);
    if (!AddSummary(m_reportSheet, title.c_str(), report->GetResults(), &m_reportRow) ||
        !AddResults(m_reportSheet, report, &m_reportRow))
        return 0;
    AddSections(report);
    return 1;
}

// Writes the top results and moves *row past them with one empty row between. With d = 10 and five
// results, the data fills rows 13 to 17, r ends at 18 and *row becomes 19.
int ZOT_SearchReportSummaryExcel::AddResults(lxw_worksheet* sheet, ZOT_SearchReport* report, uint32_t* row) {
    std::vector<tagZOT_SUMMARY_RESULT> results;
    uint32_t shown = 0;
    std::string caption;
    // Log watchers know this step's messages under the HTML writer's name.
    if (!SelectTopResults(report, TOP_RESULTS, true, &results, &shown, &caption,
                          "ZOT_SearchReportSummaryHtml"))
        return 0;
    uint32_t d = *row;
    ZOT_SummaryWorkbook::AddTableHead(sheet, m_formats, d, caption.c_str(),
                                      {"Name", "Size", "Owner", "Last Modified"});
    uint32_t r = d + 3;
    for (const tagZOT_SUMMARY_RESULT& result : results) {
        const tagZOT_FILE_FIND_RESULT* record = result.record;
        // The index counts from 0, so with ten results shown the one with index 9 gets the closing
        // format.
        bool last = result.index + 1 == shown;
        WriteText(sheet, r, 1, FullName(report, record).c_str(),
                  last ? m_formats.lastRowText : m_formats.rowText);
        // Stored as a number, so the column can be sorted and summed. A double holds sizes exactly
        // up to 2^53 bytes.
        worksheet_write_number(sheet, r, 2, static_cast<double>(record->size),
                               last ? m_formats.lastRowNumber : m_formats.rowNumber);
        WriteText(sheet, r, 3, OwnerName(report, record), last ? m_formats.lastRowText : m_formats.rowText);
        tagZOT_DATE date{};
        tagZOT_TIME time{};
        if (ZOT_ConvertAbsTime(record->fileDate.lastWriteTime, &date, &time)) {
            // Members go in the order year, month, day, hour, minute, second. Brace initialisation
            // refuses narrowing conversions, hence the casts.
            lxw_datetime when{static_cast<int>(date.year),       static_cast<uint8_t>(date.month),
                              static_cast<uint8_t>(date.day),    static_cast<uint8_t>(time.hour),
                              static_cast<uint8_t>(time.minute), static_cast<double>(time.second)};
            worksheet_write_datetime(sheet, r, 4, &when, last ? m_formats.lastRowDate : m_formats.rowDate);
        } else {
            // A time that cannot be converted still gets a formatted blank cell, so the row's
            // format has no hole.
            worksheet_write_blank(sheet, r, 4, last ? m_formats.lastRowDate : m_formats.rowDate);
        }
        ++r;
    }
    *row = r + 1;
    return 1;
}

// Writes the section's table at m_reportRow and, for two rows or more, a pie chart below it. It
// relies on AddReport having set the report's sheet, name and row.
int ZOT_SearchReportSummaryExcel::AddPieChart(const char* title, uint32_t valueKind,
                                              ZOT_List<uint64_t>* categories) {
    lxw_worksheet* sheet = m_reportSheet;
    if (!sheet) return 0;
    uint32_t a = m_reportRow;
    const char* caption = ZOT_SummaryValueCaption(valueKind);
    std::string percentCaption = std::string(caption) + " (%)";
    ZOT_SummaryWorkbook::AddTableHead(sheet, m_formats, a, title,
                                      {"Category", nullptr, caption, percentCaption.c_str()});
    if (!categories || categories->Count() == 0) return 1;
    ZOT_SummaryPie pie(categories);
    const auto& rows = pie.GetRows();
    if (rows.empty()) return 1;
    uint32_t first = a + 3;
    uint32_t r = first;
    char value[260];
    for (size_t i = 0; i < rows.size(); ++i, ++r) {
        bool last = i + 1 == rows.size();
        ZOT_SummaryFormatValue(valueKind, rows[i].value, value, sizeof(value));
        lxw_format* text = last ? m_formats.lastRowText : m_formats.rowText;
        WriteText(sheet, r, 1, rows[i].name, text);
        // Column 2 has no caption and no value, but needs the row's format to keep the row
        // unbroken.
        worksheet_write_blank(sheet, r, 2, text);
        // The value is formatted text, which a chart cannot plot. The chart therefore takes its
        // names from column 1 and its numbers from the percent in column 4.
        WriteText(sheet, r, 3, value, text);
        worksheet_write_number(sheet, r, 4, rows[i].percent,
                               last ? m_formats.lastRowPercent : m_formats.rowPercent);
    }
    // Cannot fall below first, because an empty row list has already returned.
    uint32_t lastRow = r - 1;
    if (rows.size() == 1) {
        m_reportRow = lastRow + 1;
        return 1;
    }
    lxw_chart* chart =
        ZOT_SummaryWorkbook::PieChart(m_workbook, m_reportSheetName.c_str(), title, first, lastRow, 1, 4);
    if (!chart) return 0;
    lxw_chart_options options{};
    options.x_offset = 0;
    options.y_offset = 0;
    // At libxlsxwriter's default chart size of 480 by 288 pixels this makes about 930 by 320. The
    // width matches columns 1 to 4 as AddReport sets them, so change both together.
    options.x_scale = 1.937;
    options.y_scale = 1.11;
    worksheet_insert_chart_opt(sheet, lastRow + 2, 1, chart, &options);
    // A chart floats over the cells and takes up no rows, so its room is reserved here. With
    // lastRow = 26 it starts at row 28, covers 16 rows of the default 20 pixels up to row 43, and
    // the next table starts at row 45.
    m_reportRow = lastRow + 19;
    return 1;
}

int ZOT_SearchReportSummaryExcel::Close() {
    if (!m_workbook) return 0;
    lxw_workbook* written = m_workbook; // freed by Close, whatever it returns
    // Cleared before the write, so that neither the destructor nor a second Close touches a
    // workbook that is already freed.
    m_workbook = nullptr;
    m_summarySheet = nullptr;
    m_reportSheet = nullptr;
    // Log watchers know this message under an older exporter's name.
    return ZOT_SummaryWorkbook::Close(written, &m_temp, m_file.c_str(),
                                      "ZOT_ClsReportSummaryExcel::DoExport");
}
