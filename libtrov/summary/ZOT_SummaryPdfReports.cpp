/*
 * Turns a list of search reports into one PDF table, in list order and without sorting.
 * ZOT_SummaryPdfTable logs a failed step under the caller's name, so this code only has to stop
 * and return 0.
 */
#include "libtrov/summary/ZOT_SummaryPdfReports.h"

#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/summary/ZOT_SummaryPdfTable.h"

int ZOT_AddPdfReportsTable(ZOT_PdfDocument* document, const tagZOT_SUMMARY_PDF_REPORTS& columns,
                           const ZOT_List<ZOT_SearchReportInfo*>* reports, const char* caller) {
    ZOT_SummaryPdfTable table(document, columns.title, caller, "reports table");
    if (!table.AddHeader({{70, "Date"},
                          {60, "Time"},
                          {0, columns.commandCaption},
                          {80, "Host Name"},
                          {80, columns.countCaption},
                          {80, "Disk Space"}}))
        return 0;
    // A null list is treated as an empty one: the table then has its header and no rows.
    for (auto* item = reports ? reports->GetHead() : nullptr; item; item = item->GetNext()) {
        const ZOT_SearchReportInfo* info = item->GetData();
        if (!info) continue;
        ZOT_SummaryReportRow row(info, columns.counts);
        if (!table.BeginRow()) return 0;
        // The six texts follow the order of the header columns above; a column added or moved
        // there needs the same change here.
        for (const char* text : {info->GetDate(), info->GetTime(), row.GetShortName(), info->GetHostName(),
                                 row.GetCount(), row.GetSpace()})
            table.AddDataText(text);
        if (!table.EndRow()) return 0;
    }
    return table.Finish();
}
