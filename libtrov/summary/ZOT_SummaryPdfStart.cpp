/*
 * Sets the header and footer texts of a PDF document and then initialises it, so that pages can be
 * added afterwards. The title is cleaned once and serves both the page header and the document's
 * properties.
 */
#include "libtrov/summary/ZOT_SummaryPdfStart.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/admin/QEL_ConfigUser.h"

int ZOT_StartSummaryPdf(ZOT_PdfDocument* document, const tagZOT_SUMMARY_PDF_START& start,
                        QEL_ConfigUser* user, const char* caller) {
    char today[64];
    ZOT_GetDateStringEx(today, sizeof(today), "-");
    // Held in a named string so that the pointers from c_str() stay valid until Init has returned.
    const std::string title = ZOT_ShownName(start.title ? start.title : "");
    document->SetHeaderLeft(title.c_str());
    document->SetHeaderRight(today);
    document->SetFooterLeft(start.footerLeft);
    document->SetFooterRight(start.footerRight);
    if (!document->Init(ZOT_PDF_A4_PORTRAIT, title.c_str(), start.author, start.keywords,
                        user ? user->GetDefaultFont() : "", user ? user->GetCaptionFont() : "")) {
        ZOT_REPORT(5, "%s: Cannot init PDF document.", caller);
        return 0;
    }
    return 1;
}
