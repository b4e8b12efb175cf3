#include "libtrov/summary/ZOT_SummaryPdfReports.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libkor/pdf/ZOT_PdfTable.h"
#include "libqel/report/ZOT_SearchReportInfo.h"

int ZOT_AddPdfReportsTable(ZOT_PdfDocument* document, const tagZOT_SUMMARY_PDF_REPORTS& columns,
                           const ZOT_List<ZOT_SearchReportInfo*>* reports, const char* caller) {
    ZOT_PdfTable table(document, columns.title, 1);
    if (!table.OpenHeader(18)) {
        ZOT_REPORT(5, "%s: Cannot open reports table header.", caller);
        return 0;
    }
    table.AddColumn(70, "Date");
    table.AddColumn(60, "Time");
    table.AddColumn(0, columns.commandCaption);
    table.AddColumn(80, "Host Name");
    table.AddColumn(80, columns.countCaption);
    table.AddColumn(80, "Disk Space");
    if (!table.CloseHeader()) {
        ZOT_REPORT(5, "%s: Cannot close reports table header.", caller);
        return 0;
    }
    for (auto* item = reports ? reports->GetHead() : nullptr; item; item = item->GetNext()) {
        const ZOT_SearchReportInfo* info = item->GetData();
        if (!info) continue;
        ZOT_SummaryReportRow row(info, columns.counts);
        if (!table.OpenRow()) {
            ZOT_REPORT(5, "%s: Cannot open reports table row.", caller);
            return 0;
        }
        for (const char* text : {info->GetDate(), info->GetTime(), row.GetShortName(), info->GetHostName(),
                                 row.GetCount(), row.GetSpace()})
            table.AddDataText(text);
        if (!table.CloseRow()) {
            ZOT_REPORT(5, "%s: Cannot close reports table row.", caller);
            return 0;
        }
    }
    if (!table.Close()) {
        ZOT_REPORT(5, "%s: Cannot close reports table.", caller);
        return 0;
    }
    return 1;
}
