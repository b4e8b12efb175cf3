/*
 * Builds the summary report as a PDF document held in memory. Init comes first, because it sets
 * the sections and starts the document; the report index and the single reports follow, and
 * SaveReport alone writes a file. Every page, table and chart goes into the shared m_document, so
 * the order of calls is the order of the pages. Methods return 1 for success and 0 for failure,
 * and a chart without enough data counts as success, so that an empty section does not end the
 * job.
 */
#include "libtrov/summary/ZOT_SearchReportSummaryPdf.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfLineChart.h"
#include "libkor/pdf/ZOT_PdfPieChart.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/base/QEL_DateText.h"
#include "libtrov/summary/ZOT_SummaryOutput.h"
#include "libtrov/summary/ZOT_SummaryPdfProperties.h"
#include "libtrov/summary/ZOT_SummaryPdfReports.h"
#include "libtrov/summary/ZOT_SummaryPdfStart.h"
#include "libtrov/summary/ZOT_SummaryPdfTable.h"
#include "libtrov/summary/ZOT_SummarySection.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr const char* kKeywords = "File Search, Rule-Based File Search, File Search Report";

} // namespace

ZOT_SearchReportSummaryPdf::ZOT_SearchReportSummaryPdf(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                                       ZOT_ConfigObj* params, ZOT_Event* stop)
    : ZOT_SearchReportSummary("ZOT_SearchReportSummaryPdf", config, userConfig, params, stop) {}

int ZOT_SearchReportSummaryPdf::Init(const char* title, uint32_t sectionMask, uint32_t historyDays) {
    SetSections(sectionMask, historyDays);
    // Without a config the product page address is an empty string, so a null config is not
    // dereferenced here.
    return ZOT_StartSummaryPdf(&m_document,
                               {title, GetProductName(), kKeywords, GetProductName(),
                                GetConfig() ? GetConfig()->GetProductPageUrl() : ""},
                               GetUserConfig(), "ZOT_SearchReportSummaryPdf::Init");
}

int ZOT_SearchReportSummaryPdf::AddSummary(const char* title, const ZOT_ConfigObj* object) {
    return ZOT_AddPdfPropertyPage(&m_document, title, object, "ZOT_SearchReportSummaryPdf::AddSummary");
}

int ZOT_SearchReportSummaryPdf::AddReportIndex(const ZOT_List<ZOT_SearchReportInfo*>* reports) {
    ZOT_ConfigObj summary("Summary");
    // The totals page goes in before the table of reports; if the object cannot be built or its
    // page fails, the table is not started.
    if (!BuildSummaryObject(reports, &summary) || !AddSummary(SUMMARY_TITLE, &summary)) return 0;
    // This table counts result files, where the other formats count results.
    return ZOT_AddPdfReportsTable(
        &m_document, {REPORTS_TITLE, "Search Command", "File Count", ZOT_SummaryReportCounts::RESULT_FILES},
        reports, "ZOT_SearchReportSummaryPdf::AddReportIndex");
}

int ZOT_SearchReportSummaryPdf::AddReport(ZOT_SearchReport* report) {
    if (!report) return 0;
    // The title string is a temporary that lives until the end of the whole condition, so its
    // c_str() stays valid during AddSummary. Summary, results and sections follow in this order,
    // and the first failure skips the rest.
    if (!AddSummary(ReportTitle(report).c_str(), report->GetResults()) || !AddResults(report)) return 0;
    return AddSections(report);
}

int ZOT_SearchReportSummaryPdf::AddResults(ZOT_SearchReport* report) {
    // Only records without a name are left out here; deleted ones are shown.
    std::vector<tagZOT_SUMMARY_RESULT> results;
    uint32_t shown = 0;
    std::string caption;
    // The caption comes back together with the rows, so the table can only be made after this
    // call.
    if (!SelectTopResults(report, TOP_RESULTS, false, &results, &shown, &caption)) return 0;
    ZOT_SummaryPdfTable table(&m_document, caption.c_str(), "ZOT_SearchReportSummaryPdf::AddResults");
    if (!table.AddHeader({{0, "File Name"}, {80, "File Size"}, {116, "Last Modified"}})) return 0;
    for (const tagZOT_SUMMARY_RESULT& result : results) {
        const tagZOT_FILE_FIND_RESULT* record = result.record;
        // This table always joins directory and name with one separator of its own.
        const char* dir = report->GetPathHash()->GetPath(record->pathId);
        // A null directory leaves the bare file name; "/srv" and "a.txt" give "/srv/a.txt".
        std::string name = dir ? std::string(dir) + "/" + record->fileName : std::string(record->fileName);
        char size[260];
        // Both texts start empty, because they are filled only when the file time converts;
        // otherwise the date cell holds just the blank of its format.
        char day[64] = "";
        char clock[64] = "";
        tagZOT_DATE date{};
        tagZOT_TIME time{};
        ZOT_FormatSize(record->size, size, sizeof(size));
        if (ZOT_ConvertAbsTime(record->fileDate.lastWriteTime, &date, &time)) {
            QEL_BuildDateString(&date, 0, "-", day, sizeof(day));
            QEL_BuildTimeString(&time, clock, sizeof(clock));
        }
        if (!table.BeginRow()) return 0;
        table.AddDataText(name.c_str());
        table.AddDataText(size);
        table.AddDataString("%s %s", day, clock);
        if (!table.EndRow()) return 0;
    }
    return table.Finish();
}

int ZOT_SearchReportSummaryPdf::AddPieChart(const char* title, uint32_t valueKind,
                                            ZOT_List<uint64_t>* categories) {
    // Nothing to draw is success: a 0 would be taken for a failed write.
    if (!categories || categories->Count() == 0) return 1;
    ZOT_PdfPieChart chart(&m_document, title, valueKind, 0, 0);
    for (auto* item = categories->GetHead(); item; item = item->GetNext()) {
        // Categories of value 0 add no slice. A list of zeros alone still makes a chart and closes
        // it without values.
        if (item->GetData() == 0) continue;
        // A category may be a folder's or an owner's name: shown in the one spelling of names.
        if (!chart.AddValue(ZOT_ShownName(item->GetName() ? item->GetName() : "").c_str(),
                            static_cast<double>(item->GetData()), 0.0))
            return 0;
    }
    return chart.Close();
}

// Turns categories into chart values and gathers their range, total and average in one pass. Space
// is divided by 1048576 (1024 * 1024): items of 1048576, 3145728 and 2097152 bytes become 1, 3 and
// 2, with minimum 1, maximum 3, total 6 and average 2. For a value kind that is neither count nor
// space, each value is 0.
int ZOT_SearchReportSummaryPdf::BuildHistoryList(uint32_t valueKind, const ZOT_List<uint64_t>* categories,
                                                 ZOT_List<double>* history, double* minimum, double* maximum,
                                                 double* average, double* total) {
    // The list and the four results are reset before the first return, so a caller never sees
    // values left from an earlier use.
    history->Clear();
    *minimum = *maximum = *average = *total = 0.0;
    // This return also keeps the average below from dividing by zero.
    if (!categories || categories->Count() == 0) return 0;
    bool first = true;
    for (auto* item = categories->GetHead(); item; item = item->GetNext()) {
        double value = 0.0;
        if (valueKind == ZOT_SUMMARY_VALUE_COUNT)
            value = static_cast<double>(item->GetData());
        else if (valueKind == ZOT_SUMMARY_VALUE_SPACE)
            value = static_cast<double>(item->GetData()) / 1048576.0;
        // A failure here leaves the history and the results half filled; they are only meaningful
        // when 1 is returned.
        if (!history->AddItemToTail(value, item->GetName())) return 0;
        // The range starts from the first value, so values of any size give their true minimum.
        if (first || value < *minimum) *minimum = value;
        if (first || value > *maximum) *maximum = value;
        first = false;
        *total += value;
    }
    *average = *total / static_cast<double>(history->Count());
    return 1;
}

int ZOT_SearchReportSummaryPdf::FormatHistoryValue(uint32_t valueKind, double value, char* text,
                                                   uint32_t size) {
    if (!text || size == 0) return 0;
    int n;
    if (valueKind == ZOT_SUMMARY_VALUE_COUNT)
        n = snprintf(text, size, "%.0f Files", value);
    else if (valueKind == ZOT_SUMMARY_VALUE_SPACE)
        n = snprintf(text, size, "%.2f MB", value);
    else
        n = snprintf(text, size, "%.2f", value);
    // snprintf returns the length the full text needs without its terminator, so n equal to size
    // already means a cut text. "12.50 MB" has 8 characters: it fits in 9 bytes, while 8 bytes
    // give 0 and a shortened but terminated text.
    return n >= 0 && static_cast<uint32_t>(n) < size ? 1 : 0;
}

int ZOT_SearchReportSummaryPdf::AddLineChart(const char* title, uint32_t valueKind, uint32_t historyDays,
                                             ZOT_List<uint64_t>* categories) {
    // A line needs two points; with fewer, the chart is left out and the section still succeeds.
    if (!categories || categories->Count() < 2) return 1;
    ZOT_List<double> history;
    double minimum = 0.0;
    double maximum = 0.0;
    double average = 0.0;
    double total = 0.0;
    if (!BuildHistoryList(valueKind, categories, &history, &minimum, &maximum, &average, &total) ||
        history.Count() < 2)
        return 0;
    char totalText[64];
    char minimumText[64];
    char maximumText[64];
    char averageText[64];
    // The results need no check: a uint64_t has at most 20 digits, so a count with " Files" takes
    // 26 characters, and the sum over a list adds only a few digits more, well within 64 bytes.
    FormatHistoryValue(valueKind, total, totalText, sizeof(totalText));
    FormatHistoryValue(valueKind, minimum, minimumText, sizeof(minimumText));
    FormatHistoryValue(valueKind, maximum, maximumText, sizeof(maximumText));
    FormatHistoryValue(valueKind, average, averageText, sizeof(averageText));

    ZOT_PdfLineChart chart(&m_document, title, 100);
    chart.SetLegendWidth(140);
    // The axis leaves 10 units of room on both sides but does not go below 0: values from 4 to 90
    // give 0 to 100, and a flat line at 25 gives 15 to 35, never a range of zero height.
    chart.SetMinValue(minimum - 10.0 < 0.0 ? 0.0 : minimum - 10.0);
    chart.SetMaxValue(maximum + 10.0);
    chart.SetYLabelsSuffix(valueKind == ZOT_SUMMARY_VALUE_COUNT   ? " Files"
                           : valueKind == ZOT_SUMMARY_VALUE_SPACE ? " MB"
                                                                  : "");
    uint64_t now = ZOT_GetAbsTime();
    // Widened before the multiplication, so the product is computed in 64 bits and not in the 32
    // bits of historyDays.
    uint64_t span = static_cast<uint64_t>(historyDays) * ZOT_ABS_TIME_PER_DAY;
    // The times are unsigned: a span longer than now would wrap round to a huge value, so it stops
    // at 0.
    uint64_t from = now > span ? now - span : 0;
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    char nowDate[64] = "";
    char nowTime[64] = "";
    char fromDate[64] = "";
    char fromTime[64] = "";
    if (ZOT_ConvertAbsTime(now, &date, &time)) {
        ZOT_FormatDateString(&date, 0, "-", nowDate, sizeof(nowDate));
        ZOT_FormatTimeString(&time, nowTime, sizeof(nowTime));
    }
    // date and time are used again here, which works because the texts for now have already been
    // made from them.
    if (ZOT_ConvertAbsTime(from, &date, &time)) {
        ZOT_FormatDateString(&date, 0, "-", fromDate, sizeof(fromDate));
        ZOT_FormatTimeString(&time, fromTime, sizeof(fromTime));
    }
    chart.AddLegendField("Total:", totalText);
    chart.AddLegendField("Average:", averageText);
    chart.AddLegendField("Minimum:", minimumText);
    chart.AddLegendField("Maximum:", maximumText);
    chart.AddLegendField("From:", nowDate);
    chart.AddLegendField("Time:", nowTime);
    chart.AddLegendField("To:", fromDate);
    chart.AddLegendField("Time:", fromTime);
    // The labels under the points are the category names that BuildHistoryList copied to the
    // history items; a null name becomes an empty label.
    for (auto* item = history.GetHead(); item; item = item->GetNext())
        if (!chart.AddValue(item->GetData(), item->GetName() ? item->GetName() : "")) return 0;
    return chart.Close() ? 1 : 0;
}

int ZOT_SearchReportSummaryPdf::SaveReport(const char* file) {
    // The tests run from left to right, so Save is not reached with a null name or a target that
    // the check refuses. All three cases end in the same log line.
    if (!file || !ZOT_SummaryCheckTarget(file) || !m_document.Save(file)) {
        ZOT_REPORT(5, "ZOT_SearchReportSummaryPdf::SaveReport: Cannot save PDF document - %s",
                   file ? file : "");
        return 0;
    }
    return 1;
}
