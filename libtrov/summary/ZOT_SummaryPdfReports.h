// ZOT_AddPdfReportsTable: the table of the reports that the summary and the consolidated report list in
// their PDF documents.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libtrov/summary/ZOT_SummaryReportRow.h"

class ZOT_PdfDocument;
class ZOT_SearchReportInfo;

// What differs between the two documents' tables.
struct tagZOT_SUMMARY_PDF_REPORTS {
    const char* title;
    const char* commandCaption; // the command column
    const char* countCaption;   // the count column
    ZOT_SummaryReportCounts counts;
};

// Columns date, time, command (short name), host, count and disk space, a row per report (null items
// are passed over). caller names the writer in the messages ("<caller>: Cannot open reports table
// row."). 1 on success.
int ZOT_AddPdfReportsTable(ZOT_PdfDocument* document, const tagZOT_SUMMARY_PDF_REPORTS& columns,
                           const ZOT_List<ZOT_SearchReportInfo*>* reports, const char* caller);
