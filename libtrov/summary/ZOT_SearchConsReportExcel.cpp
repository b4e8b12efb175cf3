// ZOT_SearchConsReport: the Excel writer.
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_CatListEx.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libtrov/summary/ZOT_SearchConsReport.h"
#include "libtrov/summary/ZOT_SearchStats.h"
#include "libtrov/summary/ZOT_SummaryAmount.h"
#include "libtrov/summary/ZOT_SummaryOutput.h"
#include "libtrov/summary/ZOT_SummaryWorkbook.h"

#include <xlsxwriter.h>

#include <cinttypes>
#include <cstring>

namespace {

// Lets the table code call it like a plain function. This works only while WriteText is static and
// has no overloads, as auto could not choose among them.
constexpr auto WriteText = &ZOT_SummaryWorkbook::WriteText;

// Column widths of every sheet; the summary sheet has one more table column.
void SetColumns(lxw_worksheet* sheet, bool summary) {
    // Columns count from 0. Column 0 is a narrow margin, and the tables start in column 1: those
    // of the summary sheet fill columns 1 to 6, the category tables 1 to 5.
    worksheet_set_column(sheet, 0, 0, 3, nullptr);
    worksheet_set_column(sheet, 1, 1, 40, nullptr);
    worksheet_set_column(sheet, 2, 2, 30, nullptr);
    for (uint16_t column = 3; column <= (summary ? 6 : 5); ++column)
        worksheet_set_column(sheet, column, column, 20, nullptr);
}

} // namespace

namespace {
// A sheet's name is the plural of its mode's caption: "File Extensions", "Categories", "Directories".
std::string SheetPlural(const char* caption) {
    std::string plural = caption ? caption : "";
    const size_t n = plural.size();
    // A "y" after a consonant becomes "ies", so "Directory" gives "Directories", while "Key" has a
    // vowel before it and gives "Keys". The length test guards the look at the last letter but
    // one. A null or empty caption gives just "s".
    if (n >= 2 && plural[n - 1] == 'y' && !strchr("aeiouAEIOU", plural[n - 2]))
        return plural.substr(0, n - 1) + "ies";
    return plural + "s";
}
} // namespace

int ZOT_SearchConsReport::SaveExcel(const char* file, ZOT_SearchStats* stats) {
    std::string temp;
    lxw_workbook* workbook = ZOT_SummaryWorkbook::New(file, &temp);
    if (!workbook) {
        ZOT_REPORT(5, "ZOT_SearchConsReport::SaveExcel: cannot create Excel workbook file - %s",
                   file ? file : "");
        return 0;
    }
    // Nothing reaches the target before the workbook is written: a failure frees it and leaves no file.
    struct Release {
        // Holds the addresses of the locals, not their values, so setting workbook to null further
        // down switches the clean-up off. It must be declared after workbook and temp, so that it
        // is destroyed before them.
        lxw_workbook** workbook;
        std::string* temp;
        ~Release() {
            if (*workbook) ZOT_SummaryWorkbook::Discard(*workbook, temp);
        }
    } release{&workbook, &temp};
    ZOT_SummaryWorkbook::SetProperties(workbook, m_reportTitle, GetProductName(), "File Search Report",
                                       "File Search Report");
    if (!InitFormatsExcel(workbook)) return 0;
    lxw_worksheet* sheet = nullptr;
    uint32_t row = 0;
    // The name "Summary" is given directly and does not pass through the registry of used names.
    // AddHostsExcel names the same sheet for its chart, so the two texts must stay equal.
    if (!AddWorksheetExcel(m_reportTitle, "Summary", workbook, &sheet, &row)) return 0;
    SetColumns(sheet, true);
    ZOT_ConfigObj summary("Summary");
    if (!BuildSummary(&summary, stats)) {
        ZOT_REPORT(5, "ZOT_SearchConsReport::SaveExcel: Cannot build report summary");
        return 0;
    }
    // The order matters: each step starts at the row the one before it left in the cursor. The
    // reports table must stay last, because it does not move the cursor.
    if (!AddSummaryExcel(sheet, m_reportTitle, &summary, &row) ||
        !AddHostsExcel(workbook, sheet, "Servers and NAS Storage Devices", stats, &row) ||
        !AddReportsExcel(sheet, "File Search Reports Included in Summary", &row))
        return 0;
    // One sheet per mode, in the order the modes were first used. From here sheet and row refer to
    // the new sheet, so nothing more can be added to the summary.
    for (auto* item = m_classifiers.GetHead(); item; item = item->GetNext()) {
        uint32_t mode = item->GetId();
        const char* description = QEL_GetClsModeDescription(mode);
        std::string caption = CategoriesCaption(mode);
        std::string base = SheetPlural(description);
        char name[64];
        // The name returned here also goes to AddCategoriesExcel, whose chart refers to its cells
        // by sheet name; the unsuffixed base could point at no sheet or the wrong one.
        if (!BuildWorksheetNameExcel(base.c_str(), name, sizeof(name)) ||
            !AddWorksheetExcel(m_reportTitle, name, workbook, &sheet, &row))
            return 0;
        SetColumns(sheet, false);
        if (!AddCategoriesExcel(workbook, sheet, name, item->GetData(), caption.c_str(), mode, 0, &row))
            return 0;
    }
    // Workbook is set to null before Close so that the guard, which runs on return, does not
    // discard a workbook already freed. The formats belong to the workbook too and are forgotten
    // before it goes.
    lxw_workbook* written = workbook; // freed by Close, whatever it returns
    workbook = nullptr;
    m_formats = ZOT_SummaryExcelFormats{};
    return ZOT_SummaryWorkbook::Close(written, &temp, file, "ZOT_SearchConsReport::SaveExcel");
}

int ZOT_SearchConsReport::InitFormatsExcel(lxw_workbook* workbook) {
    // Starts from an empty set, since a save that returned early leaves the formats of its
    // discarded workbook behind.
    m_formats = ZOT_SummaryExcelFormats{};
    return m_formats.Init(workbook);
}

int ZOT_SearchConsReport::AddWorksheetExcel(const char* title, const char* sheetName, lxw_workbook* workbook,
                                            lxw_worksheet** sheet, uint32_t* row) {
    return ZOT_SummaryWorkbook::Add(workbook, m_formats, title, sheetName, GetProductName(), 4,
                                    "ZOT_SearchConsReport::AddWorksheetExcel", sheet, row);
}

int ZOT_SearchConsReport::BuildWorksheetNameExcel(const char* base, char* name, uint32_t size) {
    if (!name || size == 0) return 0;
    std::string clean = ZOT_SummarySheetNameBase(base);
    std::string result = clean;
    // The number is always added to the cleaned base, not to the last try. As the registry
    // outlives a save, "Categories" in a first file becomes "Categories_1" in the second and
    // "Categories_2" in the third.
    for (uint32_t n = 1; m_worksheetNames.IsFieldExists(result.c_str()); ++n)
        result = ZOT_SummaryFormat("%s_%" PRIu32, clean.c_str(), n);
    // A name must leave room for its closing zero: a buffer of 64 takes at most 63 characters. The
    // name is registered here, before its sheet exists, so it stays taken even if adding the sheet
    // fails.
    if (result.size() >= size || !m_worksheetNames.AddField(result.c_str(), 0u)) return 0;
    memcpy(name, result.c_str(), result.size() + 1);
    return 1;
}

int ZOT_SearchConsReport::AddSummaryExcel(lxw_worksheet* sheet, const char* title,
                                          const ZOT_ConfigObj* summary, uint32_t* row) {
    ZOT_SummaryWorkbook::AddSummary(sheet, m_formats, title, summary, row);
    return 1;
}

int ZOT_SearchConsReport::AddHostsExcel(lxw_workbook* workbook, lxw_worksheet* sheet, const char* caption,
                                        ZOT_SearchStats* stats, uint32_t* row) {
    uint32_t r = *row;
    ZOT_SummaryWorkbook::AddTableHead(
        sheet, m_formats, r, caption,
        {"Host Name", "Reports", "Total Files", "Total Space", "Total Results", "Results Space"});
    // The data starts three rows below the top of the table head; the chart's range further down
    // relies on the same offset.
    uint32_t next = r + 3;
    for (auto* item = stats->GetHostList()->GetHead(); item; item = item->GetNext(), ++next) {
        const ZOT_SearchStatsHost* host = item->GetData();
        // The last row has a format of its own, found by looking ahead for a next item.
        lxw_format* format = item->GetNext() ? m_formats.rowText : m_formats.lastRowText;
        char reports[16];
        snprintf(reports, sizeof(reports), "%" PRIu32, host->GetReportCount());
        ZOT_SummaryAmount totals(host->GetTotalFiles(), host->GetTotalSpace());
        WriteText(sheet, next, 1, host->GetHostName(), format);
        WriteText(sheet, next, 2, reports, format);
        WriteText(sheet, next, 3, totals.GetCount(), format);
        WriteText(sheet, next, 4, totals.GetSpace(), format);
        // The results are written as numbers, unlike the text cells before them, because the chart
        // takes its values from column 5.
        worksheet_write_number(sheet, next, 5, static_cast<double>(host->GetResultsCount()), format);
        worksheet_write_number(sheet, next, 6, static_cast<double>(host->GetResultsSpace()), format);
    }
    // A single host gets no chart. With two hosts and r = 10, the data fills rows 13 and 14 and
    // next is 15: the chart covers rows 13 to 14 and is placed at row 15.
    if (stats->GetHostCount() > 1) {
        lxw_chart* chart = ZOT_SummaryWorkbook::PieChart(workbook, "Summary", caption, r + 3, next - 1, 1, 5);
        if (!chart) return 0;
        lxw_chart_options options{};
        options.x_scale = 2.25;
        options.y_scale = 1.4;
        worksheet_insert_chart_opt(sheet, next, 1, chart, &options);
        // Skips the rows the chart lies over, so this number and y_scale have to change together.
        // In the example above next becomes 36, and the following table starts at row 37, one row
        // being left free.
        next += 21;
    }
    *row = next + 1;
    return 1;
}

int ZOT_SearchConsReport::AddReportsExcel(lxw_worksheet* sheet, const char* caption, uint32_t* row) {
    uint32_t r = *row;
    ZOT_SummaryWorkbook::AddTableHead(
        sheet, m_formats, r, caption,
        {"Host Name", "Command Name", "Total Files", "Total Space", "Results", "Disk Space"});
    uint32_t next = r + 3;
    for (auto* item = m_reports.GetHead(); item; item = item->GetNext(), ++next) {
        const ZOT_SearchReportInfo* info = item->GetData();
        lxw_format* format = item->GetNext() ? m_formats.rowText : m_formats.lastRowText;
        ZOT_SummaryAmount totals(info->GetTotalFiles(), info->GetTotalSpace());
        ZOT_SummaryAmount results(info->GetResultCount(), info->GetResultSpace());
        // The cells must stay in the order of the headings above; cell 0 goes to column 1, as
        // column 0 is the margin. The loop's limit of 6 has to follow the length of this array.
        const char* cells[] = {info->GetHostName(), info->GetCommandName(), totals.GetCount(),
                               totals.GetSpace(),   results.GetCount(),     results.GetSpace()};
        for (uint16_t c = 0; c < 6; ++c)
            WriteText(sheet, next, static_cast<uint16_t>(c + 1), cells[c], format);
    }
    return 1; // the last table of its sheet: the cursor stays
}

int ZOT_SearchConsReport::AddCategoriesExcel(lxw_workbook* workbook, lxw_worksheet* sheet,
                                             const char* sheetName, ZOT_SearchClassifier* classifier,
                                             const char* caption, uint32_t mode, uint32_t sortMode,
                                             uint32_t* row) {
    ZOT_CatListEx list;
    if (!SortCategories(classifier, sortMode, &list) ||
        !BuildValueList(&list, "ZOT_SearchConsReport::AddCategoriesExcel"))
        return 0;
    (void)mode;
    // The percentages are shares of the classifier's whole disk space, not of the result count and
    // not of the rows shown.
    uint64_t total = classifier->GetTotalSpace();
    const ZOT_List<tagZOT_CAT_VALUE*>* values = list.GetValueList();
    // Decides both the layout and the drawing. With *row = 4 and three categories the chart stands
    // at row 4, the table head at 21 and the data in rows 24 to 26. With one category or none
    // there is no chart, and the head moves up to row 4.
    bool chart = values->Count() > 1;
    uint32_t chartRow = *row;
    // The chart comes first and the table below it.
    uint32_t r = chart ? *row + 17 : *row;
    ZOT_SummaryWorkbook::AddTableHead(sheet, m_formats, r, caption,
                                      {"Category", nullptr, "Results", "Disk Space", "Percent"});
    uint32_t next = r + 3;
    for (auto* item = values->GetHead(); item; item = item->GetNext(), ++next) {
        const tagZOT_CAT_VALUE* value = item->GetData();
        bool last = !item->GetNext();
        lxw_format* format = last ? m_formats.lastRowText : m_formats.rowText;
        // Runs from 0 to 100 and not from 0 to 1: 50 of 200 is written as 25. The percent formats
        // have to suit that scale.
        double percent = Percent(value->size, total);
        ZOT_SummaryAmount amount(value->count, value->size);
        WriteText(sheet, next, 1, value->label, format);
        // Column 2 has no heading and no value, but still gets a cell so that the row's format
        // runs through without a gap.
        worksheet_write_blank(sheet, next, 2, format);
        WriteText(sheet, next, 3, amount.GetCount(), format);
        WriteText(sheet, next, 4, amount.GetSpace(), format);
        worksheet_write_number(sheet, next, 5, percent,
                               last ? m_formats.lastRowPercent : m_formats.rowPercent);
    }
    if (chart) {
        // Made after the rows although it stands above them, because the last data row, next - 1,
        // is known only now. The labels come from column 1 and the values from column 5, the
        // percentages.
        lxw_chart* pie = ZOT_SummaryWorkbook::PieChart(workbook, sheetName, caption, r + 3, next - 1, 1, 5);
        if (!pie) return 0;
        // Zeroed first, as the library reads more fields than the two set here. The height set by
        // y_scale has to fit in the 17 rows kept free above the table.
        lxw_chart_options options{};
        options.x_scale = 1.947;
        options.y_scale = 1.11;
        worksheet_insert_chart_opt(sheet, chartRow, 1, pie, &options);
    }
    *row = next;
    return 1;
}
