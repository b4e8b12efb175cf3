// ZOT_StartSummaryPdf: the page texts and the start of the summary and the consolidated report PDF
// documents.
#pragma once

class QEL_ConfigUser;
class ZOT_PdfDocument;

// What the two documents put in their page texts and properties.
struct tagZOT_SUMMARY_PDF_START {
    const char* title; // the document's title and the left of every page header
    const char* author;
    const char* keywords;
    const char* footerLeft;
    const char* footerRight;
};

// An A4 portrait document whose page headers show today's date on the right, in the user's default
// and caption fonts (the document's own without a user). 0 when it cannot start, logged as
// "<caller>: Cannot init PDF document.".
int ZOT_StartSummaryPdf(ZOT_PdfDocument* document, const tagZOT_SUMMARY_PDF_START& start,
                        QEL_ConfigUser* user, const char* caller);
