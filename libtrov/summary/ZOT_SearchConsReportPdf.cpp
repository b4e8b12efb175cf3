// ZOT_SearchConsReport: the PDF writer.
#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libkor/pdf/ZOT_PdfPieChart.h"
#include "libkor/pdf/ZOT_PdfText.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_CatListEx.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/summary/ZOT_SearchConsReport.h"
#include "libtrov/summary/ZOT_SearchStats.h"
#include "libtrov/summary/ZOT_SummaryAmount.h"
#include "libtrov/summary/ZOT_SummaryOutput.h"
#include "libtrov/summary/ZOT_SummaryPdfProperties.h"
#include "libtrov/summary/ZOT_SummaryPdfReports.h"
#include "libtrov/summary/ZOT_SummaryPdfStart.h"
#include "libtrov/summary/ZOT_SummaryPdfTable.h"

#include <cinttypes>

// Builds the whole document first and turns to the target file only at the end, so a part that
// fails returns 0 before anything is saved.
int ZOT_SearchConsReport::SavePdf(const char* file, ZOT_SearchStats* stats) {
    ZOT_PdfDocument document;
    // Kept in a named local because the list below takes only its c_str() pointer, which would
    // dangle if the string were a temporary of an earlier statement.
    std::string footer = ZOT_SummaryFormat("%s v%s", GetProductName(), QEL_PRODUCT_VERSION);
    if (!ZOT_StartSummaryPdf(
            &document, {m_reportTitle, GetProductName(), m_reportTitle, footer.c_str(), GetProductUrl()},
            m_userConfig, "ZOT_SearchConsReport::SavePdf"))
        return 0;
    if (!SaveParts("ZOT_SearchConsReport::SavePdf", stats, &document, &ZOT_SearchConsReport::SaveSummaryPdf,
                   &ZOT_SearchConsReport::SaveReportIndexPdf, &ZOT_SearchConsReport::SaveCategoriesPdf))
        return 0;
    // The null test comes first so that neither the target check nor Save is reached without a
    // name. The message puts an empty text in place of a null name, since a null pointer must not
    // be given to %s.
    if (!file || !ZOT_SummaryCheckTarget(file) || !document.Save(file)) {
        ZOT_REPORT(5, "ZOT_SearchConsReport::SavePdf: Cannot save PDF document - %s", file ? file : "");
        return 0;
    }
    return 1;
}

int ZOT_SearchConsReport::SaveSummaryPdf(ZOT_PdfDocument* document, const char* title,
                                         const ZOT_ConfigObj* summary) {
    return ZOT_AddPdfPropertyPage(document, title, summary, "ZOT_SearchConsReport::SaveSummaryPdf");
}

// Adds up to three blocks to the document in a fixed order: a pie of results per host, the table
// of hosts and the table of reports. Each block is finished before the next one starts, and the
// first failure gives 0.
int ZOT_SearchConsReport::SaveReportIndexPdf(ZOT_PdfDocument* document, ZOT_SearchStats* stats) {
    const ZOT_List<ZOT_SearchStatsHost*>* hosts = stats->GetHostList();
    // A single host would fill the whole pie, so the chart is drawn only from two hosts on. The
    // test counts hosts, not hosts with results: with 12 and 0 results the chart is still made,
    // and only the first host gets a slice.
    if (stats->GetHostCount() > 1) {
        ZOT_PdfPieChart chart(document, "File Search Results Per Server", ZOT_PDF_VALUE_COUNT, 0, 0);
        for (auto* item = hosts->GetHead(); item; item = item->GetNext()) {
            const ZOT_SearchStatsHost* host = item->GetData();
            // A host without results would be a slice of no size. It is left out of the pie only
            // and still gets its row in the table below.
            if (host->GetResultsCount() == 0) continue;
            if (!chart.AddValue(ZOT_ShownName(host->GetHostName()).c_str(),
                                static_cast<double>(host->GetResultsCount()), 0.0))
                return 0;
        }
        // The chart is closed explicitly, and its result checked, before the table is started on
        // the same document.
        if (!chart.Close()) {
            ZOT_REPORT(5, "ZOT_SearchConsReport::SaveReportIndexPdf: Cannot close hosts chart.");
            return 0;
        }
    }
    ZOT_SummaryPdfTable table(document, "Servers and NAS Storage Devices",
                              "ZOT_SearchConsReport::SaveReportIndexPdf", "hosts table");
    // The cells of each row are added in this column order, so a new column here needs its AddData
    // call at the same place in the loop.
    if (!table.AddHeader({{0, "Host Name"},
                          {60, "Reports"},
                          {80, "Total Files"},
                          {80, "Total Space"},
                          {80, "Total Results"},
                          {80, "Results Space"}}))
        return 0;
    for (auto* item = hosts->GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchStatsHost* host = item->GetData();
        // Every row is bracketed by BeginRow and EndRow. The results of the cell calls in between
        // are not looked at; the row is judged by EndRow.
        if (!table.BeginRow()) return 0;
        ZOT_SummaryAmount totals(host->GetTotalFiles(), host->GetTotalSpace());
        ZOT_SummaryAmount results(host->GetResultsCount(), host->GetResultsSpace());
        table.AddDataText(host->GetHostName());
        table.AddDataString("%" PRIu32, host->GetReportCount());
        table.AddDataText(totals.GetCount());
        table.AddDataText(totals.GetSpace());
        table.AddDataText(results.GetCount());
        table.AddDataText(results.GetSpace());
        if (!table.EndRow("Hosts table")) return 0; // this message has always spelt it so
    }
    // The hosts table must be finished before the reports table is added to the same document.
    if (!table.Finish()) return 0;
    // The rows come from m_reports, as in the HTML report, and RESULTS selects the counter that
    // goes with the "Results" caption.
    return ZOT_AddPdfReportsTable(document,
                                  {"File Search Reports Included in Summary", "Command Name", "Results",
                                   ZOT_SummaryReportCounts::RESULTS},
                                  &m_reports, "ZOT_SearchConsReport::SaveReportIndexPdf");
}

int ZOT_SearchConsReport::SaveCategoriesPdf(ZOT_PdfDocument* document, ZOT_SearchClassifier* classifier,
                                            const char* title, uint32_t mode, uint32_t sortMode) {
    ZOT_CatListEx list;
    // The list is sorted once and then shared by the chart and the table, so both show the
    // categories in the same order.
    if (!SortCategories(classifier, sortMode, &list)) return 0;
    // The last argument, 0, makes both parts measure by bytes, whatever sortMode is. The table is
    // tried only after the chart has succeeded.
    return SaveCategoriesChartPdf(document, classifier, &list, title, mode, 0) &&
                   SaveCategoriesTablePdf(document, classifier, &list, title, mode, 0)
               ? 1
               : 0;
}

int ZOT_SearchConsReport::SaveCategoriesChartPdf(ZOT_PdfDocument* document,
                                                 ZOT_SearchClassifier* /*classifier*/, ZOT_CatListEx* list,
                                                 const char* title, uint32_t /*mode*/, uint32_t byCount) {
    if (!document->AddPage()) return 0; // every mode starts on a new page
    ZOT_PdfPieChart chart(document, title, ZOT_PDF_VALUE_BYTES, 180, 100);
    // The chart takes every category; only the table stops at the limit.
    tagZOT_CLS_CATEGORY** categories = list->GetCatList();
    for (uint32_t i = 0; i < list->GetCatCount(); ++i) {
        const tagZOT_CLS_CATEGORY* category = categories[i];
        // With byCount 0 the value is the size, which agrees with the byte unit given to the chart
        // above. A double holds whole numbers exactly up to 2^53; larger sizes are rounded, which
        // does not show in a slice.
        double value = byCount ? static_cast<double>(category->count) : static_cast<double>(category->size);
        // A category may have no name. It then goes in with an empty one, because a null pointer
        // cannot be made into a string.
        if (!chart.AddValue(ZOT_ShownName(category->name ? category->name : "").c_str(), value, 0.0))
            return 0;
    }
    return chart.Close();
}

int ZOT_SearchConsReport::SaveCategoriesTablePdf(ZOT_PdfDocument* document, ZOT_SearchClassifier* classifier,
                                                 ZOT_CatListEx* list, const char* title, uint32_t mode,
                                                 uint32_t byCount) {
    // The value list is built before the table object, so a failure here leaves no half-begun
    // table in the document.
    if (!BuildValueList(list, "ZOT_SearchConsReport::SaveCategoriesTablePdf")) return 0;
    ZOT_SummaryPdfTable table(document, title, "ZOT_SearchConsReport::SaveCategoriesTablePdf");
    if (!table.AddHeader(
            {{0, QEL_GetClsModeDescription(mode)}, {80, "Results"}, {80, "Disk Space"}, {80, "Percent"}}))
        return 0;
    for (auto* item = list->GetValueList()->GetHead(); item; item = item->GetNext()) {
        const tagZOT_CAT_VALUE* value = item->GetData();
        // The total has to be of the same kind as the value: counts against total files, sizes
        // against total space. With byCount 0, a category of 300 bytes out of 1200 has a share of
        // 25 percent.
        double percent = byCount ? Percent(value->count, classifier->GetTotalFiles())
                                 : Percent(value->size, classifier->GetTotalSpace());
        // This buffer lives for one row only, so its text must be handed to the table within the
        // same pass of the loop.
        char space[64];
        ZOT_FormatSize(value->size, space, sizeof(space));
        if (!table.BeginRow()) return 0;
        table.AddDataText(value->label);
        table.AddDataString("%" PRIu32, value->count);
        table.AddDataText(space);
        // The fourth cell, under "Percent", is given as a number and not as finished text like the
        // cells before it.
        table.AddDataProgress(68, percent);
        if (!table.EndRow()) return 0;
    }
    return table.Finish();
}
