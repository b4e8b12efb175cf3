// ZOT_SearchConsReport: the HTML writer.
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_CatListEx.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libtrov/summary/ZOT_SearchConsReport.h"
#include "libtrov/summary/ZOT_SearchStats.h"
#include "libtrov/summary/ZOT_SummaryAmount.h"
#include "libtrov/summary/ZOT_SummaryHtmlPage.h"
#include "libtrov/summary/ZOT_SummaryHtmlStyle.h"
#include "libtrov/summary/ZOT_SummaryOutput.h"
#include "libtrov/summary/ZOT_SummaryReportRow.h"

#include <cinttypes>

namespace {

// The names "hosts", "reports" and "categories" are the same strings that the table writers below
// pass to OpenTable, so a table renamed in one place must be renamed in the other.
constexpr tagZOT_SUMMARY_HTML_TABLE kTables[] = {
    {"hosts", "#d8e8f8", "padding: 4px 12px;"},
    {"reports", "#d8e8f8", "padding: 4px 12px;"},
    {"categories", "#d8e8f8", "padding: 4px 12px;"},
    {"dir", "#d8e8f8", "padding: 4px 14px; color: #202020;"},
};

// Short name for the escaping that text from reports and hosts goes through before it is put
// between tags. Each use takes c_str() inside the WriteLineF call itself. Do not store that
// pointer, because a temporary string is gone at the end of the statement.
constexpr auto Html = &ZOT_SummaryHtmlPage::Escape;

// Even data rows (counted from 0) carry the shaded class.
const char* RowClass(uint32_t row) {
    // The text starts with a space because it is put directly after "<tr": row 0 gives "<tr
    // class='er'>" and row 1 gives "<tr>".
    return row % 2 == 0 ? " class='er'" : "";
}

} // namespace

// The file is opened first and the parts are written straight into it, so a part that fails ends
// the run with 0 after some output may already have been made. SavePdf works the other way round
// and turns to its file last.
int ZOT_SearchConsReport::SaveHtml(const char* file, ZOT_SearchStats* stats) {
    ZOT_SummaryOutput out;
    if (!out.Open("ZOT_SearchConsReport", file, "SaveHtml")) return 0;
    if (!SaveHeaderHtml(&out, m_reportTitle)) return 0;
    // SaveParts is given the three part writers as member pointers. SavePdf calls it with the PDF
    // counterparts, so their parameter lists must stay alike apart from the output type.
    if (!SaveParts("ZOT_SearchConsReport::SaveHtml", stats, &out, &ZOT_SearchConsReport::SaveSummaryHtml,
                   &ZOT_SearchConsReport::SaveReportIndexHtml, &ZOT_SearchConsReport::SaveCategoriesHtml))
        return 0;
    SaveHtmlTailer(&out);
    // Success is reported only after Close has succeeded, even when every part before it was
    // written.
    if (!out.Close()) {
        ZOT_REPORT(5, "ZOT_SearchConsReport::SaveHtml: Cannot close report file - %s", file);
        return 0;
    }
    return 1;
}

int ZOT_SearchConsReport::SaveHeaderHtml(ZOT_SummaryOutput* out, const char* title) {
    // The page object is a temporary around the output. Each part writer makes its own, so nothing
    // is carried from one part to the next except what is already in the output.
    return ZOT_SummaryHtmlPage(out, false)
        .AddHead(title, ZOT_SummaryHtmlStyle(kTables), GetProductUrl(), GetProductName());
}

int ZOT_SearchConsReport::SaveSummaryHtml(ZOT_SummaryOutput* out, const char* title,
                                          const ZOT_ConfigObj* summary) {
    return ZOT_SummaryHtmlPage(out, false).AddSummary(title, summary);
}

int ZOT_SearchConsReport::SaveReportIndexHtml(ZOT_SummaryOutput* out, ZOT_SearchStats* stats) {
    // The second table is tried only when the first was written, and a failure in either gives 0.
    return SaveHostsHtml(out, stats, "Servers and NAS Storage Devices") &&
           SaveReportsHtml(out, stats, "File Search Reports Included in Summary");
}

int ZOT_SearchConsReport::SaveHostsHtml(ZOT_SummaryOutput* out, ZOT_SearchStats* stats, const char* caption) {
    if (!ZOT_SummaryHtmlPage(out, false).OpenTable(caption, "hosts") ||
        !out->WriteLine(
            "<tr><th>Host Name</th><th>Reports</th><th>Total Files</th><th>Total Space</th><th>Total "
            "Results</th><th>Results Space</th></tr>"))
        return 0;
    uint32_t row = 0;
    for (auto* item = stats->GetHostList()->GetHead(); item; item = item->GetNext(), ++row) {
        const ZOT_SearchStatsHost* host = item->GetData();
        // Both amounts are named locals so that the text behind GetCount and GetSpace is still
        // there when the row is formatted below. The six cells must keep the order of the header
        // written above.
        ZOT_SummaryAmount totals(host->GetTotalFiles(), host->GetTotalSpace());
        ZOT_SummaryAmount results(host->GetResultsCount(), host->GetResultsSpace());
        if (!out->WriteLineF("<tr%s><td>%s</td><td>%" PRIu32
                             "</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td></tr>",
                             RowClass(row), Html(host->GetHostName()).c_str(), host->GetReportCount(),
                             totals.GetCount(), totals.GetSpace(), results.GetCount(), results.GetSpace()))
            return 0;
    }
    return out->WriteLine("</table>");
}

int ZOT_SearchConsReport::SaveReportsHtml(ZOT_SummaryOutput* out, ZOT_SearchStats* /*stats*/,
                                          const char* caption) {
    if (!ZOT_SummaryHtmlPage(out, false).OpenTable(caption, "reports") ||
        !out->WriteLine("<tr><th>Date</th><th>Time</th><th>Command Name</th><th>Host Name</th><th "
                        "width=120>Results</th><th width=120>Disk Space</th></tr>"))
        return 0;
    // Every kept report, not only the newest per input that the server table counts.
    uint32_t row = 0;
    // The rows come from m_reports and not from the statistics, which is why that parameter has no
    // name. An empty list leaves a table with only its header.
    for (auto* item = m_reports.GetHead(); item; item = item->GetNext(), ++row) {
        const ZOT_SearchReportInfo* info = item->GetData();
        // RESULTS selects which of the report's counters the row shows. The texts are escaped
        // below, while the count and space are formatted figures and go in as they are.
        ZOT_SummaryReportRow cells(info, ZOT_SummaryReportCounts::RESULTS);
        if (!out->WriteLineF("<tr%s><td>%s</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td></tr>",
                             RowClass(row), Html(info->GetDate()).c_str(), Html(info->GetTime()).c_str(),
                             Html(cells.GetShortName()).c_str(), Html(info->GetHostName()).c_str(),
                             cells.GetCount(), cells.GetSpace()))
            return 0;
    }
    return out->WriteLine("</table>");
}

int ZOT_SearchConsReport::SaveCategoriesHtml(ZOT_SummaryOutput* out, ZOT_SearchClassifier* classifier,
                                             const char* caption, uint32_t mode, uint32_t sortMode) {
    ZOT_CatListEx list;
    // Sorting has to come before BuildValueList, which makes the table rows from the list as it
    // then stands. If either step fails, nothing of this table has been written yet.
    if (!SortCategories(classifier, sortMode, &list) ||
        !BuildValueList(&list, "ZOT_SearchConsReport::SaveCategoriesHtml"))
        return 0;
    // Percentages are taken against the classifier's whole space and not against the sum of the
    // listed rows.
    uint64_t total = classifier->GetTotalSpace();
    if (!ZOT_SummaryHtmlPage(out, false).OpenTable(caption, "categories") ||
        !out->WriteLineF("<tr><th>%s</th><th width=100>Results</th><th width=100>Disk Space</th><th "
                         "width=100>Percent</th><th width=120></th></tr>",
                         Html(QEL_GetClsModeDescription(mode)).c_str()))
        return 0;
    uint32_t row = 0;
    for (auto* item = list.GetValueList()->GetHead(); item; item = item->GetNext(), ++row) {
        const tagZOT_CAT_VALUE* value = item->GetData();
        // The share is always by size, even if sortMode orders the rows by something else. A share
        // of 37.85 is printed as "37.85 %" with a bar 37 pixels wide, because the cast cuts the
        // fraction. Below one percent the bar has width 0.
        double percent = Percent(value->size, total);
        ZOT_SummaryAmount amount(value->count, value->size);
        // The bar is as many pixels wide as the whole percent.
        if (!out->WriteLineF("<tr%s><td>%s</td><td>%s</td><td>%s</td><td>%.2f %c</td><td><div class='bar' "
                             "style='width: %" PRIu32 "px;'></div></td></tr>",
                             RowClass(row), Html(value->label).c_str(), amount.GetCount(), amount.GetSpace(),
                             percent, '%', static_cast<uint32_t>(percent)))
            return 0;
    }
    out->WriteLine("</table>");
    return 1;
}

// Ends the page that SaveHeaderHtml began, so it has to be called after the last part and before
// the output is closed.
int ZOT_SearchConsReport::SaveHtmlTailer(ZOT_SummaryOutput* out) {
    ZOT_SummaryHtmlPage(out, false).AddTail();
    return 1;
}
