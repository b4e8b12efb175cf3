/*
 * Writes the summary report as an HTML page, line by line. The page object and the table steps
 * here share one output, m_out, so markup lands in the file in the order of the calls. Each table
 * step opens its table through the page, writes its own heading and rows, and ends the table
 * itself. Text from the reports is escaped on its way into a row, while captions of columns and
 * formatted numbers go in as they are. Close adds the end of the page, so it has to be the last
 * call.
 */
#include "libtrov/summary/ZOT_SearchReportSummaryHtml.h"

#include "libkor/text/ZOT_Format.h"
#include "libqel/base/QEL_DateText.h"
#include "libtrov/summary/ZOT_SummaryHtmlPage.h"
#include "libtrov/summary/ZOT_SummaryHtmlStyle.h"
#include "libtrov/summary/ZOT_SummaryPie.h"
#include "libtrov/summary/ZOT_SummaryReportRow.h"
#include "libtrov/summary/ZOT_SummarySection.h"

#include <cinttypes>

namespace {

// The first text of an entry is the name a table goes by: "reports", "results" and "classes" are
// passed to OpenTable below and have to stay the same in both places.
constexpr tagZOT_SUMMARY_HTML_TABLE kTables[] = {
    {"hosts", "#d0e0f0", "padding: 4px 12px;"},
    {"reports", "#d0e0f0", "padding: 4px 12px;"},
    {"results", "#d8e8f8", "padding: 4px 12px; color: #202020;"},
    {"classes", "#d0e0f0", "padding: 4px 12px;"},
};

constexpr auto Html = &ZOT_SummaryHtmlPage::Escape;

} // namespace

ZOT_SearchReportSummaryHtml::ZOT_SearchReportSummaryHtml(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                                         ZOT_ConfigObj* params, ZOT_Event* stop)
    : ZOT_SearchReportSummaryLines("ZOT_SearchReportSummaryHtml", false, config, userConfig, params, stop) {}

int ZOT_SearchReportSummaryHtml::AddHeader(const char* title) {
    return m_page.AddHead(title, ZOT_SummaryHtmlStyle(kTables), GetProductUrl(), GetProductName());
}

int ZOT_SearchReportSummaryHtml::AddSummary(const char* title, const ZOT_ConfigObj* object) {
    return m_page.AddSummary(title, object);
}

// A null list gives a table with headings only, and null entries are skipped.
int ZOT_SearchReportSummaryHtml::AddReports(const char* title,
                                            const ZOT_List<ZOT_SearchReportInfo*>* reports) {
    if (!m_page.OpenTable(title, "reports") ||
        !m_out.WriteLine(
            "<tr><th>Date</th><th>Time</th><th>Command Name</th><th>Host Name</th><th width=120>File "
            "Count</th><th width=120>Disk Space</th></tr>"))
        return 0;
    for (auto* item = reports ? reports->GetHead() : nullptr; item; item = item->GetNext()) {
        const ZOT_SearchReportInfo* info = item->GetData();
        if (!info) continue;
        // This table shows what each report searched, where the others show what it found.
        ZOT_SummaryReportRow row(info, ZOT_SummaryReportCounts::TOTALS);
        // The escaped strings are used within this one call. Pointers from c_str() taken
        // beforehand could outlive their strings.
        if (!m_out.WriteLineF("<tr><td>%s</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td></tr>",
                              Html(info->GetDate()).c_str(), Html(info->GetTime()).c_str(),
                              Html(row.GetShortName()).c_str(), Html(info->GetHostName()).c_str(),
                              row.GetCount(), row.GetSpace()))
            return 0;
    }
    return m_out.WriteLine("</table>");
}

// Failures after the table is opened are collected in ok instead of returning at once, so that the
// depth is set back to 0 on each path. Otherwise later tables would start one level too deep.
int ZOT_SearchReportSummaryHtml::AddResults(ZOT_SearchReport* report, const char* caption,
                                            const std::vector<tagZOT_SUMMARY_RESULT>& results) {
    if (!m_page.OpenTable(caption, "results")) return 0;
    m_page.SetDepth(1);
    int ok = m_out.WriteLine("<tr><th width='28px'></th><th width='120px'>Size</th><th width='168px'>Last "
                             "Modified</th><th>Name</th></tr>");
    uint32_t row = 0;
    for (size_t i = 0; ok && i < results.size(); ++i, ++row) {
        const tagZOT_FILE_FIND_RESULT* record = results[i].record;
        tagZOT_DATE date{};
        tagZOT_TIME time{};
        // Both texts start out empty, so a time that cannot be converted prints as a single blank
        // instead of leftover bytes.
        char day[64] = "";
        char clock[64] = "";
        char size[260];
        if (ZOT_ConvertAbsTime(record->fileDate.lastWriteTime, &date, &time)) {
            QEL_BuildDateString(&date, 0, "-", day, sizeof(day));
            QEL_BuildTimeString(&time, clock, sizeof(clock));
        }
        ZOT_FormatSize(record->size, size, sizeof(size));
        // Even rows, counted from 0, get the class "er", which makes the first data row one of
        // them.
        ok = m_out.WriteLineF("<tr%s><td>%s</td><td>%s</td><td>%s %s</td><td>%s</td></tr>",
                              row % 2 == 0 ? " class='er'" : "",
                              record->type == ZOT_RESULT_TYPE_DIRECTORY ? "Dir" : "File", size, day, clock,
                              Html(FullName(report, record).c_str()).c_str());
    }
    m_page.SetDepth(0);
    return ok && m_out.WriteLine("</table>");
}

// A section without categories writes nothing and counts as success; the check comes before
// OpenTable so that no empty table is left on the page.
int ZOT_SearchReportSummaryHtml::AddPieChart(const char* title, uint32_t valueKind,
                                             ZOT_List<uint64_t>* categories) {
    if (!categories || categories->Count() == 0) return 1;
    const char* caption = ZOT_SummaryValueCaption(valueKind);
    if (!m_page.OpenTable(title, "classes")) return 0;
    m_page.SetDepth(1);
    // The percent sign is passed as a %c argument, so the caption reads "(%)" without being taken
    // for a conversion.
    int ok = m_out.WriteLineF("<tr><th>Category</th><th width=100>%s</th><th width=128>%s (%c)</th><th "
                              "width=128></th></tr>",
                              caption, caption, '%');
    ZOT_SummaryPie pie(categories);
    char value[260];
    for (const tagZOT_SUMMARY_PIE_ROW& row : pie.GetRows()) {
        if (!ok) break;
        // The cast for the bar drops the fraction: 37.85 percent is printed in full but drawn 37
        // pixels wide, and a share below 1 percent gets a bar of width 0.
        ZOT_SummaryFormatValue(valueKind, row.value, value, sizeof(value));
        // The bar is as many pixels wide as the whole percent.
        ok = m_out.WriteLineF("<tr><td>%s</td><td>%s</td><td>%.2f %c</td><td><div class='bar' style='width: "
                              "%" PRIu32 "px;'></div></td></tr>",
                              Html(row.name).c_str(), value, row.percent, '%',
                              static_cast<uint32_t>(row.percent));
    }
    // Reached after a failed row too, since the loop leaves by break.
    m_page.SetDepth(0);
    return ok && m_out.WriteLine("</table>");
}

int ZOT_SearchReportSummaryHtml::Close() {
    // Without an open file there is no page to end, and m_out.Close() alone decides the result.
    if (m_out.IsOpen()) m_page.AddTail();
    return m_out.Close();
}
